#pragma once

#include "core/proghandle.h"
#include "core/eventhistory.h"
#include "core/schedule.h"
#include "platform/closeoutcome.h"
#include "platform/programend.h"
#include "store/globals.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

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
    QString exePath;         // empty: the schedule's folder (DataFile::defaultDir())
    QString settingsPath;    // empty: the settings directory's QmLaunch.ini
    QString historyPath;     // empty: the state directory's qmlaunch/history.log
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
    // Skip, Hold and Run as the operator asks for them (the buttons, the
    // command line): written to the history, then the handler.
    void operatorSkip();
    void operatorHold();
    void operatorRun();
    void Smiley1Click();
    void ConfigClick();
    void EventGridSelectCell(int col, int row, bool &canSelect);

    // Read-only views for tests and the long-run simulation.
    const TSchedule &schedule() const { return m_schedule; }
    int16_t mode() const { return m_schedule.mode(); }
    int32_t nextEvent() const { return m_schedule.nextMoment(); }
    int32_t lastEvent() const { return m_schedule.startMoment(); }
    int16_t todaysNum() const { return m_schedule.todaysNum(); }
    int16_t dayShown() const { return m_schedule.dayShown(); }
    const TEventArray *eventArray() const { return m_events.get(); }
    const THwndArray *hwndArray() const { return m_hwnds.get(); }
    bool waitingForProgram() const { return m_schedule.isWaiting(); }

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
    void showCurrentRow();
    void showMissed(const QDateTime &now);
    void markMissedRow(int row);
    bool writeDownMiss(const QDateTime &now);

    void carryOut(const TEvent &event, const QDateTime &now);
    void launch(const TEvent &event, const QDateTime &now);
    void closeLaunched(const TEvent &event, const QDateTime &now);
    void dropEndedPrograms();
    void programFinished(uint16_t instance, const platform::ProgramEnd &end);
    void sessionEnded(uint16_t instance);
    void closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome);
    void rebootAnswered(bool accepted, const QString &detail);
    void noteDayEnding(const QDateTime &now);
    bool goOnFromClock(const QDateTime &since, TSchedule::MissReason passedBecause);
    void setLit(bool running);
    void reportDamagedTime(int position, const TEvent &event);
    void showNotice(const QString &text);
    QString dataPath() const;
    QString settingsPath() const;

    MainFormOptions m_options;

    // The mood face's tick count and the command-line word; the rest of the
    // scheduler's state is the schedule's.
    int16_t Count = 0;
    uint8_t ComLine = 0;
    TSchedule m_schedule;

    std::set<int> m_reportedDamaged;
    bool m_closing = false;
    bool m_configuring = false;   // the configuration dialog edits the table
    bool m_reportedOverflow = false;
    int m_missedRow = 0; // the row whose time is drawn red, 0 for none

    // What ran, failed or did not run, and why. The launches still running,
    // by instance, for the lines about their end.
    std::unique_ptr<TEventHistory> m_history;
    struct Launched
    {
        QString dueText, description;
        bool closedByUs = false;
    };
    std::map<uint16_t, Launched> m_launched;
    // When the last run of the launcher last wrote its history.
    QDateTime m_previousRunEnd;
    // The restart event whose answer is awaited.
    Launched m_restartAskedBy;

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
