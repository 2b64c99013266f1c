#pragma once

#include <QString>

namespace razu::ClientRef {

// "razu-" followed by a fresh random UUID, lower-cased: 41 characters. Names a spool
// item and makes its upload idempotent on the service's side.
QString generate();

// Non-empty, at most 128 characters, each one of A-Z a-z 0-9 . _ : -
// Anything else could escape the outbox folder when used as a folder name.
bool isValid(const QString& reference);

} // namespace razu::ClientRef
