#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The 8-bit character set of the stored files: Windows-1252. The five codes the
// set leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the
// same number, so every byte survives a round trip.
QString fromCp1252(const char *data, int size);
QString fromCp1252(const QByteArray &bytes);

// Encodes text; returns false (and leaves out) when a character has no code.
bool toCp1252(const QString &text, QByteArray &out);

// True when every character of text has a Windows-1252 code.
bool canEncodeCp1252(const QString &text);

// Encodes text, putting "?" for characters without a code. Only for places where
// the text was already checked or where loss is harmless (display copies).
QByteArray toCp1252Lossy(const QString &text);

} // namespace platform
