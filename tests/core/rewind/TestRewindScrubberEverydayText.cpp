#include "core/rewind/RewindScrubber.h"
#include "support/ScrubberCases.h"

#include <QTest>

using namespace razu;
using namespace razu::RewindScrubber;
using namespace razu::test::scrubber;

// Everyday text and code beside the rules that allow for misreading: names, calls, references,
// addresses, listings, prose and encodings stay as they are.
class TestRewindScrubberEverydayText : public QObject {
    Q_OBJECT
private slots:
    // Everyday lines that hold no secret, of the kinds a screen shows all day, as recognition
    // returns them (runs of blanks read as one): each stays as it is. Several have a label,
    // a URL or a token's prefix in them, which only the forms of the rules that allow for
    // misreading would take for a secret.
    void keepsEverydayLines_data() {
        QTest::addColumn<QString>("line");

        // Code: names, scope operators, calls, expressions and comparisons after a label.
        QTest::newRow("scope operator") << "case TokenSource::keychain:";
        QTest::newRow("scope operator in a return") << "if (!fromEnv.isEmpty()) return {fromEnv, "
                                                       "TokenSource::env, std::nullopt};";
        QTest::newRow("type and variable")
            << "const ResolvedToken resolved = resolver_->resolve();";
        QTest::newRow("qualified type")
            << "const Account::TokenState state = account_->tokenState();";
        QTest::newRow("capture list") << "onMain([weak, dance, token, workspace = *workspace] {";
        QTest::newRow("comparison") << "!hyphen && token.parts == 1 && body.size() < token.usual";
        QTest::newRow("variable after a label") << "const secretKey = examplevalue;";
        QTest::newRow("attribute") << "self.token_number = token_number";
        QTest::newRow("expression") << "token_number = self.tokens_taken+len(self.tokens)";
        QTest::newRow("empty literal and a comment") << "self.token = ''        # past end of file";
        QTest::newRow("call with a quoted name")
            << "github_token_env = os.environ.get(\"GITHUB_TOKEN_ENV\")";
        QTest::newRow("call after a keyword")
            << "if not api_key_path: raise ValueError(\"no key\")";
        QTest::newRow("keyword arguments")
            << "def AutoProxy(token, serializer, manager=None, authkey=None,";
        QTest::newRow("style table") << "Token.Name.Builtin.Clef: \"bold #08547A\",";
        QTest::newRow("pattern") << "_TOKEN_REF = r'[A-Z]\\w*'";
        QTest::newRow("quoted name under a key") << "\"input_token\": \"next_token\",";
        QTest::newRow("resource name under a key")
            << "\"IAMUserChangePassword\": \"arn:aws:iam::aws:policy/IAMUserChangePassword\",";
        QTest::newRow("setting") << "token_type=Bearer";
        QTest::newRow("minified script") << "n.tokenRe.lastIndex=0;var i=this.session.getFoldAt(e,"
                                            "t,1);if(i){this.moveCursorTo(i.end.row,i.end.column)";
        QTest::newRow("comment after a statement") << "x = y; // \"rewind\" state";
        QTest::newRow("comment with a quoted key")
            << "std::optional<CaptureContext> context = std::nullopt; // \"context\": where";
        QTest::newRow("comment with a media type")
            << "QString contentType; // \"multipart/form-data; boundary=...\"";
        QTest::newRow("comment with a bar")
            << "// a pointer on a bar at the top puts the panel kGap";

        // References and templates.
        QTest::newRow("workflow secret") << "GITHUB_TOKEN: ${{ secrets.GITHUB_TOKEN }}";
        QTest::newRow("workflow secret under a label")
            << "password: ${{ secrets.DOCKERHUB_TOKEN }}";
        QTest::newRow("environment reference") << "SECRET_KEY: ${SECRET_KEY}";
        QTest::newRow("format reference") << "SECRET_KEY = %(secret_key)s";
        QTest::newRow("reference under a label") << "password: ${link}";
        QTest::newRow("variable under a label") << "$password = $input;";
        QTest::newRow("command substitution")
            << "export PGPASSWORD=$(dd if=/dev/urandom bs=1k count=1)";
        QTest::newRow("string, then code") << "print(\"shlex: raw token=\" + repr(result))";
        QTest::newRow("strings joined") << "'Unknown TAP token: \"' . $unk->raw . '\"' );";
        QTest::newRow("secret's name") << "secretName: app-decryption-secret";

        // Addresses: a port is not a password, nor is a template, a method or the form itself.
        QTest::newRow("host and port") << "const url = \"http://localhost:8080\";";
        QTest::newRow("host and port templates") << "base = f\"http://{host}:{port}/v1\"";
        QTest::newRow("port, then a mail address")
            << "curl http://localhost:8080 and mail ada@example.com";
        QTest::newRow("method and user") << "cvs://:pserver:anoncvs@sources.redhat.com:/cvs/src";
        QTest::newRow("the form written down")
            << "help=\"a proxy in the form scheme://[user:passwd@]proxy.server:port.\",";
        QTest::newRow("user and password on a command line")
            << "curl --anyauth --user me:pwd https://example.com";

        // Lists, listings and logs.
        QTest::newRow("package list") << "ii libsecret-1-0:amd64 0.20.5-3 amd64 Secret store";
        QTest::newRow("package list, a version with an epoch")
            << "ii passwd 1:4.13+dfsg1-1+deb12u1 amd64 change and administer password and group "
               "data";
        QTest::newRow("package log")
            << "2026-12-15 20:09:20 status half-installed libsecret-1-0:amd64 0.20.5-3";
        QTest::newRow("listing") << "-rw------- 1 ada ada 2602 Mar 3 09:14 id_ed25519";
        QTest::newRow("traceback")
            << "File \"/usr/lib/python3.11/urllib/request.py\", line 1348, in do_open";
        QTest::newRow("git log") << "commit 3f2a9c41d6e0b57a8e9f01c2d3b4a5968778695a";
        QTest::newRow("git diff") << "@@ -42,7 +42,9 @@ Redaction redact(const QString& input) {";

        // Prose with a token's prefix or a label in it.
        QTest::newRow("gateway") << "502 bad gateway on api-2 since 10:42";
        QTest::newRow("street") << "the bar at 5th street opens at 7pm";
        QTest::newRow("delivery") << "bay 3 and bay 4 are reserved for the 2pm delivery";
        QTest::newRow("package") << "sk-learn 1.3.2 installed";
        QTest::newRow("game") << "The secret number is: 59 Please input your guess.";

        // Digests, ids and encodings.
        QTest::newRow("sha256 sum")
            << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 /dev/null";
        QTest::newRow("md5 sum") << "d41d8cd98f00b204e9800998ecf8427e empty.txt";
        QTest::newRow("uuid") << "8f14e45f-ceea-467f-a0e6-7b5b4f0c1a2d";
        QTest::newRow("container digest")
            << "docker.io/library/debian@sha256:"
               "2171c87301e5ea528cee5c2308a4589f8f2ac819d4d434b679b7cb1d";
        QTest::newRow("base64 in JSON")
            << "\"integrity\": \"sha512-3xxtFZTOC6ShdBnWkUZIMm7Lozm3+ItdSobLtYKA==\",";
        QTest::newRow("hex dump") << "00000000: 7f45 4c46 0201 0100 0000 0000 0000 0000 .ELF.....";
        QTest::newRow("base64 output")
            << "f0VMRgIBAQAAAAAAAAAAAAMAPgABAAAA0GEAAAAAAABAAAAAAAAAAHBHAgAAAAAAAAAAAEAAOAAN";
        QTest::newRow("certificate line")
            << "MIIFazCCA1OgAwIBAgIRAIIQz7DSQONZRGPgu2OCiwAwDQYJKoZIhvcNAQELBQAw";
    }

    void keepsEverydayLines() {
        QFETCH(QString, line);
        QCOMPARE(redact(line), (Redaction{line, 0}));
    }
};

QTEST_GUILESS_MAIN(TestRewindScrubberEverydayText)
#include "TestRewindScrubberEverydayText.moc"
