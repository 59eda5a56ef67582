#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace platform {

// A message for the operator.
struct Notice
{
    enum class Urgency { Normal, Critical };

    QString summary;
    QString body;
    // A notice with the key of an earlier one takes its place; an empty key
    // replaces nothing.
    QString replaceKey;
    Urgency urgency = Urgency::Normal;
    // The program a failure notice is about: its icon is the notice's.
    QString program;
    // When it came; set by the notifier.
    QDateTime at;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Notice)
