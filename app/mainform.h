#pragma once

#include "app/launcherwindow.h"
#include "core/launcher.h"
#include "store/globals.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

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
    bool heartbeat = true;   // off: the schedule ticks only when a test says
};

// The main window: owns the launcher for the run and shows what it says:
// today's events and the next one; it hands the operator's buttons and the
// configuration dialog's edit to the launcher. The launcher keeps the
// schedule's whole state and its own heartbeat; the LED clock's tick only
// turns the face and names the day.
class TMainForm : public QWidget, public TLauncherWindow
{
    Q_OBJECT

public:
    explicit TMainForm(const MainFormOptions &options = {});
    ~TMainForm() override;

    // Handlers, public so tests and the platform can drive them as the window
    // system would.
    void SystemTimeTimer();
    // The operator's Skip, Hold and Run: written to the history, then done.
    void cmd_skipClick();
    void cmd_holdClick();
    void cmd_runClick();
    void Smiley1Click();
    void ConfigClick();
    void EventGridSelectCell(int col, int row, bool &canSelect);

    // The launcher beneath the window, from creation to destruction.
    TLauncher *launcher() { return m_launcher.get(); }
    const TLauncher *launcher() const { return m_launcher.get(); }

    // Read-only views for tests and the long-run simulation.
    const TSchedule &schedule() const { return m_launcher->schedule(); }
    int16_t mode() const { return schedule().mode(); }
    int16_t todaysNum() const { return schedule().todaysNum(); }
    int16_t dayShown() const { return schedule().dayShown(); }
    const TEventArray *eventArray() const { return &m_launcher->table(); }
    const THwndArray *hwndArray() const { return &m_launcher->launched(); }
    bool waitingForProgram() const { return schedule().pointer() == TSchedule::Pointer::WaitingForProgram; }

    // What the control service asks of the window.
    void raiseWindow() override;
    QWindow *frontWindow() const override;
    void openConfiguration() override;
    QString modalDialogTitle() const override;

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

    void connectLauncher();
    void DisplayEvents();
    void NextEventUpdate(const TSchedule::Next &next);
    void showCurrentRow(int row);
    void markPassedRow(int row);
    void setLit(int16_t mode);
    void showNotice(const QString &text);
    QString dataPath() const;
    QString settingsPath() const;

    MainFormOptions m_options;

    // The mood face's tick count and the command-line word; the scheduler's
    // state is the launcher's.
    int16_t Count = 0;
    uint8_t ComLine = 0;
    bool m_closing = false;
    std::function<void(const QString &)> m_previousErrorHook;

    std::unique_ptr<TLauncher> m_launcher;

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
