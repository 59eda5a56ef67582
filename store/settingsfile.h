#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <QStringList>

class Profile;

// The settings file "QmLaunch.ini" in the settings directory, in the profile
// format: sections and keys match without regard to case, values are stored as
// they are, and whatever else the file holds is kept when we write.
class SettingsFile
{
public:
    static const QString FileName;      // "QmLaunch.ini"
    static const char *const OptionsSection;
    static const char *const HoldConfigKey;
    static const char *const ResumeByClockKey;
    static const char *const CloseGraceKey;
    static constexpr int32_t MaxCloseGrace = 3600; // seconds
    static const char *const QuillmoorSection;
    static const char *const QuarnPathKey;
    static const char *const HeldSection; // "Held": a key per schedule, its held events

    // settings directory + "QmLaunch.ini".
    static QString defaultPath();

    // HoldConfig and ResumeByClock (default not set), CloseGrace (seconds, default
    // platform::DefaultCloseGrace; outside 0 to MaxCloseGrace the default, with a
    // warning), then QuarnPath (default ExePath). A missing file or key gives the default.
    static void load(const QString &path);
    // The same from the file's text.
    static void loadFromText(const QByteArray &text);

    // Whether a path can be stored as the QuarnPath value as it is: within its
    // length, in the file's 8-bit character set, and on one line.
    static bool canStorePath(const QString &quarnPath);

    // Writes "Options"/"HoldConfig" and "Options"/"ResumeByClock" as "1" or
    // "0", then "Quillmoor"/"QuarnPath".
    // Throws EInOutError when the file cannot be read or replaced, or when the
    // path cannot be stored; the file is then left as it was.
    static void write(const QString &path, bool holdConfig, bool resumeByClock, const QString &quarnPath);

    // The events held one at a time in a schedule (its InstanceLock key), by
    // their identities: "[Held] KEY=ID ID ...". None when the file or the key
    // is missing; a file that cannot be read throws EInOutError.
    static QStringList heldEvents(const QString &path, const QString &scheduleKey);
    // Writes them, keeping every other line; none removes the key's value.
    static void writeHeldEvents(const QString &path, const QString &scheduleKey, const QStringList &identities);

private:
    static void setDefaults();
    static void apply(const Profile &ini);
    static void save(const QString &path, const Profile &ini);
};
