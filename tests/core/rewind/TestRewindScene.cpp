#include "core/rewind/Afterimages.h"
#include "core/rewind/RewindScene.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

using namespace razu;
using namespace razu::RewindScene;

namespace {

const QRect display(0, 0, 1000, 800);
constexpr quint64 vaultWindow = 7;  // a window left out
constexpr quint64 otherWindow = 9;  // an included window
constexpr quint64 thirdWindow = 11; // another included window

// A program's window: a frame with a 20 px title bar around its content.
Window program(quint64 id, const QRect& content, bool included,
               std::optional<QRegion> painted = std::nullopt) {
    Window window;
    window.id = id;
    window.area = content.adjusted(-2, -20, 2, 2);
    window.content = content;
    window.included = included;
    window.painted = painted.value_or(QRegion(content));
    return window;
}

// A window of no known program (a menu, a tooltip, one whose owner could not be read).
Window unknown(quint64 id, const QRect& area) {
    Window window;
    window.id = id;
    window.area = area;
    return window;
}

// Text as a screen shows it: dark marks, about one pixel in six, on a light ground, the same
// for the same seed.
void drawText(QImage& image, const QRect& area, quint32 seed, QRgb ink = 0xff202020,
              QRgb ground = 0xfffafafa) {
    QRandomGenerator random(seed);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, random.bounded(6) == 0 ? ink : ground);
}

QImage screen() {
    QImage image(display.size(), QImage::Format_RGB32);
    image.fill(0xff336699);
    return image;
}

} // namespace

class TestRewindScene : public QObject {
    Q_OBJECT

private slots:
    // Windows bottom to top: what keeps its pixels, and what windows left out show.
    void keptAndLeftOut_data() {
        QTest::addColumn<std::vector<Window>>("windows");
        QTest::addColumn<QRegion>("kept");
        QTest::addColumn<QRegion>("leftOut");
        const QRect editor(100, 100, 400, 300);
        const QRect vault(300, 200, 400, 300);

        QTest::newRow("an included window alone: its content, not its frame")
            << std::vector<Window>{program(1, editor, true)} << QRegion(editor) << QRegion();
        QTest::newRow("a window left out: all of it, frame too")
            << std::vector<Window>{program(2, vault, false)} << QRegion()
            << QRegion(vault.adjusted(-2, -20, 2, 2));
        QTest::newRow("left out over included")
            << std::vector<Window>{program(1, editor, true), program(2, vault, false)}
            << QRegion(editor).subtracted(vault.adjusted(-2, -20, 2, 2))
            << QRegion(vault.adjusted(-2, -20, 2, 2));
        QTest::newRow("included over left out")
            << std::vector<Window>{program(2, vault, false), program(1, editor, true)}
            << QRegion(editor)
            << QRegion(vault.adjusted(-2, -20, 2, 2)).subtracted(editor.adjusted(-2, -20, 2, 2));
        QTest::newRow("what its program has not painted is black")
            << std::vector<Window>{program(1, editor, true, QRegion(100, 100, 400, 100))}
            << QRegion(100, 100, 400, 100) << QRegion();
        QTest::newRow("a menu of no known program over it")
            << std::vector<Window>{program(1, editor, true), unknown(3, QRect(150, 150, 80, 120))}
            << QRegion(editor).subtracted(QRect(150, 150, 80, 120)) << QRegion(150, 150, 80, 120);
        Window host = program(1, editor, true);
        host.inner = {{7, QRect(120, 120, 100, 100), false}, {8, QRect(150, 150, 100, 100), true}};
        // The included window inside lies over part of the one left out.
        QTest::newRow("windows of other programs inside, judged in drawing order")
            << std::vector<Window>{host}
            << QRegion(editor).subtracted(
                   QRegion(120, 120, 100, 100).subtracted(QRect(150, 150, 100, 100)))
            << QRegion(120, 120, 100, 100).subtracted(QRect(150, 150, 100, 100));
        QTest::newRow("cut to the display")
            << std::vector<Window>{program(1, QRect(900, 700, 400, 300), true)}
            << QRegion(900, 700, 100, 100) << QRegion();
    }
    void keptAndLeftOut() {
        QFETCH(std::vector<Window>, windows);
        QFETCH(QRegion, kept);
        QFETCH(QRegion, leftOut);
        QCOMPARE(keptArea(windows, display), kept);
        QCOMPARE(leftOutArea(windows, display), leftOut);
        // Window by window: the same areas, no two parts overlapping.
        for (const auto& [parts, whole] : {std::pair(keptParts(windows, display), kept),
                                           std::pair(leftOutParts(windows, display), leftOut)}) {
            QRegion all;
            for (const Part& part : parts) {
                QVERIFY(!part.area.isEmpty());
                QVERIFY(!all.intersects(part.area));
                all += part.area;
            }
            QCOMPARE(all, whole);
        }
    }

    // Many windows, shaped, partly off the display, some with windows of other programs inside
    // (some reaching out of them): the parts are those of laying each window on in turn and
    // taking what it covers from every part beneath it.
    void manyWindowsLaidOnInTurn() {
        const auto inTurnKept = [](const std::vector<Window>& windows) {
            std::vector<Part> parts;
            for (const Window& window : windows) {
                for (Part& part : parts)
                    part.area -= window.area;
                if (!window.included) continue;
                const QRegion painted = window.painted & window.content & window.area;
                QRegion own = painted;
                std::vector<Part> inside;
                for (const Inner& inner : window.inner) {
                    for (Part& part : inside)
                        part.area -= inner.rect;
                    own -= inner.rect;
                    if (inner.included) inside.push_back({inner.id, painted & inner.rect});
                }
                parts.push_back({window.id, own});
                parts.insert(parts.end(), inside.begin(), inside.end());
            }
            return parts;
        };
        const auto inTurnLeftOut = [](const std::vector<Window>& windows) {
            std::vector<Part> parts;
            for (const Window& window : windows) {
                for (Part& part : parts)
                    part.area -= window.area;
                if (!window.included) {
                    parts.push_back({window.id, window.area});
                    continue;
                }
                for (const Inner& inner : window.inner) {
                    for (Part& part : parts)
                        part.area -= inner.rect;
                    if (!inner.included)
                        parts.push_back(
                            {inner.id, QRegion(inner.rect) & window.content & window.area});
                }
            }
            return parts;
        };
        const auto onDisplay = [](std::vector<Part> parts) {
            std::vector<Part> shown;
            for (Part& part : parts)
                if (!(part.area &= display).isEmpty()) shown.push_back(std::move(part));
            return shown;
        };
        // The same windows, each with the same pixels (however its region is cut in bands).
        const auto same = [](const std::vector<Part>& got, const std::vector<Part>& expected) {
            QCOMPARE(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                QCOMPARE(got[i].window, expected[i].window);
                QVERIFY(got[i].area.xored(expected[i].area).isEmpty());
            }
        };
        QRandomGenerator random(3);
        for (int desk = 0; desk < 20; ++desk) {
            std::vector<Window> windows;
            const int count = 1 + int(random.bounded(desk < 10 ? 12 : 300));
            for (int i = 0; i < count; ++i) {
                const QRect content(int(random.bounded(1200)) - 150,
                                    int(random.bounded(1000)) - 150,
                                    10 + int(random.bounded(desk < 10 ? 500 : 150)),
                                    10 + int(random.bounded(desk < 10 ? 400 : 120)));
                const int kind = int(random.bounded(4));
                Window window =
                    kind == 3 ? unknown(quint64(i + 1), content)
                              : program(quint64(i + 1), content, kind != 0,
                                        QRegion(content.adjusted(0, content.height() / 4, 0, 0)));
                // A shaped window: a corner cut away.
                if (i % 5 == 0) window.area -= QRect(content.topLeft(), content.size() / 3);
                for (int k = 0; window.included && k < int(random.bounded(4)); ++k)
                    window.inner.push_back(
                        {quint64(1000 + i * 10 + k),
                         QRect(content.topLeft() + QPoint(int(random.bounded(content.width())),
                                                          int(random.bounded(content.height()))),
                               QSize(5 + int(random.bounded(120)), 5 + int(random.bounded(90)))),
                         random.bounded(2) == 0});
                windows.push_back(std::move(window));
            }
            same(keptParts(windows, display), onDisplay(inTurnKept(windows)));
            if (QTest::currentTestFailed()) return;
            same(leftOutParts(windows, display), onDisplay(inTurnLeftOut(windows)));
            if (QTest::currentTestFailed()) return;
        }
    }

    // A window showing a copy of what a window left out showed at the same place (its program
    // drew a line across it, or two points, or nothing) is a copy block by block; a window
    // showing its own text over the same ground is not; a flat area tells nothing.
    void copiesOfWhatWasLeftOut_data() {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<bool>("copy");
        QTest::newRow("nothing drawn") << "none" << true;
        QTest::newRow("one line across") << "line" << true;
        QTest::newRow("two points at opposite corners") << "points" << true;
        QTest::newRow("a thick stroke through half of it") << "stroke" << true;
        // Its program inverts what its window shows (an XOR), never drawing it.
        QTest::newRow("inverted") << "inverted" << true;
        QTest::newRow("its own text on the same ground") << "text" << false;
        QTest::newRow("its own text on another ground") << "dark" << false;
        QTest::newRow("filled") << "fill" << false;
    }
    void copiesOfWhatWasLeftOut() {
        QFETCH(QString, drawing);
        QFETCH(bool, copy);
        const QRect vault(320, 208, 256, 160); // 16 × 10 blocks
        QImage image = screen();
        drawText(image, vault, 1);
        const QImage original = image;
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});

        // A window of an included program raised over it shows what the screen showed there,
        // with whatever its program drew on top.
        if (drawing == "line") {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::red, 2));
            painter.drawLine(vault.topLeft(), vault.bottomRight());
        } else if (drawing == "points") {
            image.setPixel(vault.topLeft(), 0xffff0000);
            image.setPixel(vault.bottomRight(), 0xffff0000);
        } else if (drawing == "stroke") {
            QPainter(&image).fillRect(vault.adjusted(0, 0, 0, -vault.height() / 2 - 3), Qt::red);
        } else if (drawing == "inverted") {
            for (int y = vault.top(); y <= vault.bottom(); ++y)
                for (int x = vault.left(); x <= vault.right(); ++x)
                    image.setPixel(x, y, image.pixel(x, y) ^ 0xffffffu);
        } else if (drawing == "text") {
            drawText(image, vault, 2);
        } else if (drawing == "dark") {
            drawText(image, vault, 1, 0xfff0f0f0, 0xff101010);
        } else if (drawing == "fill") {
            QPainter(&image).fillRect(vault, QColor(0xfafafa));
        }
        const QRegion found = afterimages.copies(image, {{otherWindow, QRegion(vault)}});
        if (copy) {
            // Every block, but where the stroke covers it.
            const QRegion expected = drawing == "stroke"
                                         ? QRegion(vault).subtracted(vault.adjusted(0, 0, 0, -80))
                                         : QRegion(vault);
            QCOMPARE(found, expected);
        } else {
            QCOMPARE(found, QRegion());
            // What the window showed instead is its own: a later copy in it would be a copy of
            // that. Another window there (one it covered, shown again as it goes) showing a
            // copy of what was left out still is one.
            QCOMPARE(afterimages.copies(original, {{otherWindow, QRegion(vault)}}), QRegion());
            QCOMPARE(afterimages.copies(original, {{thirdWindow, QRegion(vault)}}), QRegion(vault));
            // The window left out shown there again, the same as before, and covered again by
            // the first window, which now shows a copy of it: a copy.
            afterimages.record(original, QPoint(), {{vaultWindow, QRegion(vault)}});
            QCOMPARE(afterimages.copies(original, {{otherWindow, QRegion(vault)}}), QRegion(vault));
        }
    }

    // A window showing a copy whose edge cuts a block a pixel or two into it, its program's
    // line ending right there: the few pixels of that block cannot tell a copy from the
    // window's own drawing, so they go with the rest of the window, a copy. A window that
    // shows its own drawing keeps such a corner.
    void aCornerTooSmallToJudgeGoesWithItsWindow() {
        const QRect vault(320, 208, 256, 160);
        const QRect other(vault.topLeft(), QSize(241, 146)); // its last column and rows: 1 × 2
        QImage image = screen();
        drawText(image, vault, 1);
        const QImage original = image;
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});
        QPainter(&image).fillRect(QRect(other.bottomRight(), QSize(1, 1)), Qt::red);
        {
            QPainter painter(&image);
            painter.setPen(Qt::red);
            painter.drawLine(other.topLeft(), other.bottomRight());
        }
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(other)}}), QRegion(other));

        QImage own = original;
        drawText(own, vault, 2);
        own.setPixel(other.bottomRight(), 0xffff0000);
        QVERIFY(!afterimages.copies(own, {{thirdWindow, QRegion(other)}})
                     .contains(other.bottomRight()));
    }

    // A window showing a copy of what was left out is moved: the server takes its pixels
    // along, and the marks go with them once carried; at the old place they stay too.
    void aCopyMovedWithItsWindowIsStillACopy() {
        const QRect vault(320, 208, 256, 160);
        const QPoint offset(45, 51);
        QImage image = screen();
        drawText(image, vault, 1);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});

        // The copy, one line drawn across it, now shown at its new place.
        QImage moved = screen();
        drawText(moved, vault.translated(offset), 1);
        const QRect there = vault.translated(offset);
        QPainter(&moved).fillRect(QRect(there.topLeft(), QSize(there.width(), 2)), Qt::red);
        Afterimages notCarried = afterimages;
        QCOMPARE(notCarried.copies(moved, {{otherWindow, QRegion(there)}}), QRegion());

        afterimages.carry(vault, offset);
        const QRegion found = afterimages.copies(moved, {{otherWindow, QRegion(there)}});
        // Every block of it, the line's too: the rest of a window is a copy.
        QCOMPARE(found, QRegion(there));
        // What stays at the old place is still judged there.
        QImage back = screen();
        drawText(back, vault, 1);
        QCOMPARE(afterimages.copies(back, {{otherWindow, QRegion(vault)}}), QRegion(vault));
    }

    // A copy mostly of flat ground, one row of text at its top, moved onto where another
    // window left out showed text before: its blocks of ground alike are not outweighed by
    // those older marks, and the copy is black whole. A window drawing its own text there is
    // kept.
    void aMovedCopyIsOneWhateverWasRecordedWhereItWent() {
        constexpr quint64 otherVault = 13; // another window left out, gone since
        const QRect vault(320, 208, 256, 160);
        const QRect there = vault.translated(400, 0);
        QImage image = screen();
        drawText(image, there, 2);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{otherVault, QRegion(there)}});
        image = screen();
        QPainter(&image).fillRect(vault, QColor(0xfafafa));
        drawText(image, QRect(vault.topLeft(), QSize(vault.width(), 16)), 1);
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});

        afterimages.carry(vault, there.topLeft() - vault.topLeft());
        QImage moved = screen();
        QPainter(&moved).fillRect(there, QColor(0xfafafa));
        drawText(moved, QRect(there.topLeft(), QSize(there.width(), 16)), 1);
        QCOMPARE(afterimages.copies(moved, {{otherWindow, QRegion(there)}}), QRegion(there));

        QImage own = screen();
        drawText(own, there, 3);
        QCOMPARE(afterimages.copies(own, {{thirdWindow, QRegion(there)}}), QRegion());
    }

    // The window left out changed its look after the copy was made (it lost the focus, say):
    // the copy, of its look before, moved with its window is still a copy, ground and all.
    void aCopyOfTheLookBeforeMovedWithItsWindowIsStillACopy() {
        const QRect vault(320, 208, 256, 160);
        const QPoint offset(45, 51);
        QImage image = screen();
        drawText(image, vault, 1);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});
        drawText(image, vault, 1, 0xff404040, 0xffe0e0e0);
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});

        QImage moved = screen();
        drawText(moved, vault.translated(offset), 1);
        const QRect there = vault.translated(offset);
        afterimages.carry(vault, offset);
        QCOMPARE(afterimages.copies(moved, {{otherWindow, QRegion(there)}}), QRegion(there));
    }

    // What is kept for a screen is given back when the screen shrinks or goes.
    void aSmallerScreenGivesItsMemoryBack() {
        Afterimages afterimages;
        afterimages.reset(QSize(7680, 4320));
        const std::size_t large = afterimages.bytes();
        QVERIFY(large >= std::size_t(7680) * 4320 * 6);
        afterimages.reset(QSize(1920, 1080));
        QVERIFY(afterimages.bytes() <= large / 15);
        afterimages.reset(QSize());
        QCOMPARE(afterimages.bytes(), std::size_t(0));
    }

    // A program that keeps making windows and destroying them, more than the 16 bits of a
    // mark can number, wipes no mark: the numbers of windows whose marks are gone are given
    // to new ones, and a copy of the window left out still showing is still found.
    void marksOutlastManyWindows() {
        const QRect vault(320, 208, 256, 160);
        const QRect spot(0, 0, 16, 16); // one block
        QImage image = screen();
        drawText(image, vault, 1);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});
        // What a window kept shows at the spot: its own drawing.
        QImage own = image;
        QPainter(&own).fillRect(spot, Qt::darkGreen);
        for (int i = 0; i < 70000; ++i) {
            // Each new window (its program's, left out) shows something else at the same spot,
            // over the marks of the ones before; then one kept shows its own drawing there.
            drawText(image, spot, quint32(i));
            afterimages.record(image, QPoint(), {{quint64(100 + i), QRegion(spot)}});
            QCOMPARE(afterimages.copies(own, {{quint64(200000 + i), QRegion(spot)}}), QRegion());
        }
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(vault)}}), QRegion(vault));
    }

    // A flat colour left out tells nothing: a copy of it is kept. Only the kept part of a block
    // is judged, and what is recorded again replaces the marks before.
    void whatIsJudged() {
        QImage image = screen();
        const QRect flat(0, 0, 160, 160);
        QPainter(&image).fillRect(flat, QColor(0xfafafa));
        const QRect text(320, 320, 160, 160);
        drawText(image, text, 3);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(flat) + text}});
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(flat)}}), QRegion());

        // Half of a block kept, half still the window left out.
        const QRect half(320, 320, 8, 16);
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(half)}}), QRegion(half));

        // The window left out shows other text: a copy of what it shows now and of what it
        // showed before is one; text it never showed is none, and its marks are forgotten.
        const QImage before = image;
        drawText(image, text, 4);
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(text)}});
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(text)}}), QRegion(text));
        QCOMPARE(afterimages.copies(before, {{otherWindow, QRegion(text)}}), QRegion(text));
        QImage other = image;
        drawText(other, text, 7);
        QCOMPARE(afterimages.copies(other, {{otherWindow, QRegion(text)}}), QRegion());
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(text)}}), QRegion());
        QCOMPARE(afterimages.copiesFound(), quint64(1 + 100 + 100));

        // A part of the screen read by itself is recorded at its place.
        QImage part(text.size(), QImage::Format_RGB32);
        part.fill(0xfffafafa);
        drawText(part, part.rect(), 8);
        afterimages.record(part, text.topLeft(), {{vaultWindow, QRegion(text)}});
        QImage copied = screen();
        QPainter(&copied).drawImage(text.topLeft(), part);
        QCOMPARE(afterimages.copies(copied, {{otherWindow, QRegion(text)}}), QRegion(text));
    }

    // A window left out that is mostly a flat ground with text in places (a welcome screen):
    // where a window shows a copy of it, its flat ground is a copy too; a window drawing its
    // own text on the same ground keeps it.
    void theGroundOfACopyIsACopy_data() {
        QTest::addColumn<bool>("ownText");
        QTest::newRow("a copy with a line across") << false;
        QTest::newRow("its own text on the same ground") << true;
    }
    void theGroundOfACopyIsACopy() {
        QFETCH(bool, ownText);
        const QRect vault(320, 208, 320, 320);
        QImage image = screen();
        QPainter(&image).fillRect(vault, QColor(0xfafafa));
        // Three lines of text and a logo; the rest is ground.
        for (int line = 0; line < 3; ++line)
            drawText(image, QRect(vault.left() + 32, vault.top() + 48 + 40 * line, 256, 16), line);
        drawText(image, QRect(vault.left() + 128, vault.top() + 208, 64, 64), 9, 0xff2a8a2a);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(vault)}});
        if (ownText) {
            QPainter(&image).fillRect(vault, QColor(0xfafafa));
            for (int line = 0; line < 6; ++line)
                drawText(image, QRect(vault.left() + 16, vault.top() + 16 + 48 * line, 288, 16),
                         20 + line);
        } else {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::red, 2));
            painter.drawLine(vault.topLeft(), vault.bottomRight());
        }
        const QRegion found = afterimages.copies(image, {{otherWindow, QRegion(vault)}});
        if (ownText)
            QCOMPARE(found, QRegion());
        else
            QCOMPARE(found, QRegion(vault));
    }

    // A window left out looks otherwise once a compositing manager dims it (it lost the focus)
    // and again when it shows it whole: a copy made while it was dimmed is still a copy.
    void aCopyOfHowItLookedBeforeIsACopy() {
        QImage dimmed = screen();
        const QRect area(320, 320, 160, 160);
        drawText(dimmed, area, 6, 0xff1a1a1a, 0xffc8c8c8);
        QImage whole = screen();
        drawText(whole, area, 6);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(dimmed, QPoint(), {{vaultWindow, QRegion(area)}});
        afterimages.record(whole, QPoint(), {{vaultWindow, QRegion(area)}});
        QCOMPARE(afterimages.copies(dimmed, {{otherWindow, QRegion(area)}}), QRegion(area));
        QCOMPARE(afterimages.copies(whole, {{otherWindow, QRegion(area)}}), QRegion(area));
    }

    // A window the filter did not know yet is left out, and its pixels are recorded; once it is
    // included, its own pixels are no copy. But a window that showed a copy of what another
    // window left out showed there while it was left out itself still shows a copy of that.
    void aWindowsOwnPixelsAreNoCopy() {
        QImage image = screen();
        const QRect area(320, 320, 160, 160);
        drawText(image, area, 6);
        Afterimages afterimages;
        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{otherWindow, QRegion(area)}});
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(area)}}), QRegion());

        afterimages.reset(display.size());
        afterimages.record(image, QPoint(), {{vaultWindow, QRegion(area)}});
        afterimages.record(image, QPoint(), {{otherWindow, QRegion(area)}});
        QCOMPARE(afterimages.copies(image, {{otherWindow, QRegion(area)}}), QRegion(area));
    }

    // A menu the server has just mapped over a kept window shows that window's pixels until
    // its program paints: the kept window showing them again once the menu closed is no copy.
    // What the menu paints itself is marked, and so is what it shows that the last frame did
    // not keep (black there: a window left out beneath it).
    void whatAWindowLeftOutShowsOfTheKeptFrameIsNoMark() {
        const QRect page(320, 320, 256, 160);
        QImage editor = screen();
        drawText(editor, page, 6);
        // The last frame kept the editor, and nothing around it.
        QImage keptBefore(display.size(), QImage::Format_RGB32);
        keptBefore.fill(0xff000000);
        for (int y = page.top(); y <= page.bottom(); ++y)
            for (int x = page.left(); x <= page.right(); ++x)
                keptBefore.setPixel(x, y, editor.pixel(x, y));
        Afterimages afterimages;
        afterimages.reset(display.size());
        // The menu mapped: it shows the editor as it was, then its own items.
        afterimages.record(editor, QPoint(), {{vaultWindow, QRegion(page)}}, keptBefore);
        QImage menu = screen();
        drawText(menu, page, 9, 0xff202020, 0xfff0f0f0);
        afterimages.record(menu, QPoint(), {{vaultWindow, QRegion(page)}});
        QCOMPARE(afterimages.copies(menu, {{otherWindow, QRegion(page)}}), QRegion(page));
        QCOMPARE(afterimages.copies(editor, {{otherWindow, QRegion(page)}}), QRegion());

        // Without the kept frame, the editor's look it showed is marked as the menu's.
        afterimages.reset(display.size());
        afterimages.record(editor, QPoint(), {{vaultWindow, QRegion(page)}});
        afterimages.record(menu, QPoint(), {{vaultWindow, QRegion(page)}});
        QCOMPARE(afterimages.copies(editor, {{otherWindow, QRegion(page)}}), QRegion(page));

        // Where the last frame kept nothing (black), what a window left out shows is marked.
        afterimages.reset(display.size());
        keptBefore.fill(0xff000000);
        afterimages.record(editor, QPoint(), {{vaultWindow, QRegion(page)}}, keptBefore);
        QCOMPARE(afterimages.copies(editor, {{otherWindow, QRegion(page)}}), QRegion(page));
    }
};

QTEST_GUILESS_MAIN(TestRewindScene)
#include "TestRewindScene.moc"
