#pragma once

#include "app/proghandle.h"
#include "store/globals.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <set>

class QLabel;
class QPushButton;
class TBevelPanel;
class TGroupBox;
class TLEDClock;
class TLEDLabel;
class TPolyCredits;
class TRzLabel;
class TSmiley;
class TStringGrid;

// What start-up takes from outside; tests fill it, the main block leaves it.
struct MainFormOptions
{
    QStringList arguments;   // the command line after the program name
    QString exePath;         // empty: the executable's directory
    QString settingsPath;    // empty: the settings directory's QmLaunch.ini
    bool showSplash = true;
};

// The main window: owns the schedule for the run, lists today's events and
// carries them out from the LED clock's tick.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(const MainFormOptions &options = {});
    ~TMainForm() override;

    // Handlers, public so tests and the platform can drive them as the window
    // system would.
    void SystemTimeTimer();
    void cmd_skipClick();
    void cmd_holdClick();
    void cmd_runClick();
    void Smiley1Click();
    void ConfigClick();
    void EventGridSelectCell(int col, int row, bool &canSelect);

    // Read-only views for tests and the long-run simulation.
    int16_t mode() const { return Mode; }
    int32_t nextEvent() const { return NextEvent; }
    int32_t lastEvent() const { return LastEvent; }
    int16_t todaysNum() const;
    int16_t dayShown() const { return DayShown; }
    const TEventArray *eventArray() const { return m_events.get(); }
    const THwndArray *hwndArray() const { return m_hwnds.get(); }
    bool waitingForProgram() const { return m_waitingFor != 0; }

    TLEDLabel *NextEventTime = nullptr;
    TLEDClock *SystemTime = nullptr;
    TSmiley *Smiley1 = nullptr;
    TStringGrid *EventGrid = nullptr;
    TBevelPanel *pnl_today = nullptr;
    TBevelPanel *pnl_eventday = nullptr;
    QPushButton *cmd_skip = nullptr;
    QPushButton *cmd_hold = nullptr;
    QPushButton *cmd_run = nullptr;
    QPushButton *Button1 = nullptr;
    TPolyCredits *Credits = nullptr;

signals:
    // The window has closed: the program ends, whatever other windows
    // (a notification, an error box) are still open.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();

    void ReadDataFile(uint8_t Dup);
    void DisplayEvents(int16_t DayNum);
    void NextEventUpdate();
    void ProcessEvent(const QDateTime &now);

    void launch(const TEvent &event);
    void closeLaunched(const TEvent &event);
    void dropEndedPrograms();
    void programFinished(uint16_t instance);
    void setLit(bool running);
    void reportDamagedTime(int position, const TEvent &event);
    void showNotice(const QString &text);
    PEvent currentEvent() const;
    int currentTablePosition() const;
    bool forcedCatchUpDue(const QDateTime &now) const;
    QByteArray runKey() const;
    bool alreadyRunFor(const QDateTime &dueWall) const;
    QDateTime dueWallClock(const QDateTime &now) const;
    QString dataPath() const;
    QString settingsPath() const;

    MainFormOptions m_options;

    // Scheduler state, in the order of the original record.
    int16_t Count = 0;
    int16_t Mode = 0;
    uint8_t ComLine = 0;
    int16_t CurrentDay = 0;
    int32_t LastEvent = 0;
    int32_t NextEvent = 0;
    int16_t DayShown = 0;

    // Row r of the grid lists table position GridOrder[r] (r from 1). Wider
    // than the original's 16 bits: a hand-made file may hold more records.
    std::array<int32_t, MAX_EVENTS + 1> GridOrder{};
    int16_t TodaysNum = 0;

    // The wall-clock second of start-up, and of the last time the pointer went
    // from the last row back to the first: a forced event is caught up only
    // when its moment lies after both.
    QDateTime m_startWall;
    QDateTime m_roundStartWall;
    // An event (runKey) -> the wall-clock second it last ran for, so a repeated
    // hour, a wrap of the pointer or a reload never runs one event twice.
    std::map<QByteArray, QDateTime> m_ranFor;
    std::set<int> m_reportedDamaged;
    bool m_closing = false;
    bool m_configuring = false;   // the configuration dialog edits the table
    bool m_reportedOverflow = false;
    uint16_t m_waitingFor = 0; // instance whose end the schedule awaits

    std::unique_ptr<TEventArray> m_events;
    std::unique_ptr<THwndArray> m_hwnds;

    // Controls without a role in the logic.
    TBevelPanel *Panel1 = nullptr;
    TBevelPanel *Panel2 = nullptr;
    TBevelPanel *Panel3 = nullptr;
    TBevelPanel *Panel4 = nullptr;
    TBevelPanel *Panel5 = nullptr;
    TRzLabel *RzLabel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    TGroupBox *GroupBox1 = nullptr;
    bool m_shown = false;
};

extern TMainForm *MainForm;

// Titles.
extern const QString MainFormCaption;  // "Kestrion Media Quillmoor Launcher v0.96"
