#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// A text file of [sections] and key=value lines in the platform's profile
// format. Sections and keys match without regard to case; values are kept as
// they are, without escaping. Writing a key changes only its own line (or adds
// one), so comments and every other line of the file survive. A leading UTF-8
// byte-order mark is skipped, and kept when the text is written again.
class Profile
{
public:
    void parse(const QByteArray &text);
    QByteArray serialise() const;

    std::optional<QByteArray> value(const QByteArray &section, const QByteArray &key) const;
    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    struct Line
    {
        QByteArray text;    // the line as it stands, without its end
        QByteArray section; // section header name, when this is one
        QByteArray key;     // key, when this is a key line
        bool isSection = false;
    };

    // Index of the section header, or -1.
    int findSection(const QByteArray &section) const;
    // Index of the key's line inside the section starting after header, or -1.
    int findKey(int header, const QByteArray &key) const;
    int sectionEnd(int header) const;

    QList<Line> m_lines;
    QByteArray m_newline = "\n";
    bool m_byteOrderMark = false;
};
