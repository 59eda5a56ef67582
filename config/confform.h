#pragma once

#include "store/globals.h"

#include <QDialog>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TBevelPanel;
class TEventForm;
class THistoryView;
class TRzLabel;
class TSmiley;
class TStringGrid;

// The modal configuration dialog: edits the event table in place (the caller
// loads it in the stored shape first and reloads it when the dialog is
// cancelled), and offers the Quarn path and the hold and resume options, which
// the caller takes from holdOption(), resumeOption() and quarnPathText() after
// an accepted exec(). Its history page shows what the caller hands it.
class TConfForm : public QDialog
{
    Q_OBJECT

public:
    TConfForm(QWidget *owner, TEventArray &table);
    ~TConfForm() override;

    bool holdOption() const;
    bool resumeOption() const;
    QString quarnPathText() const;
    // The history page's lines, newest first.
    void setHistory(const QStringList &newestFirst);
    // The table being edited (the caller's own).
    TEventArray &table() { return m_table; }

    // Controls.
    TBevelPanel *Panel1;
    TRzLabel *RzLabel1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    TSmiley *Smiley1;
    QTabWidget *TabbedNotebook1;
    QPushButton *cmd_ok;
    QLabel *Label5;
    QLineEdit *txt_quarnpath;
    QPushButton *QuarnButton;
    QFileDialog *FileDlg;
    TStringGrid *EventGrid;
    QPushButton *cmd_add;
    QPushButton *cmd_delete;
    QPushButton *cmd_edit;
    QPushButton *cmd_cancel;
    QCheckBox *chk_hold;
    QCheckBox *chk_resume;
    THistoryView *txt_history;
    QPushButton *cmd_up;
    QPushButton *cmd_down;

    // Handlers.
    void QuarnButtonClick();
    void OKButtonClick();
    void FormCreate();
    void cmd_addClick();
    void cmd_editClick();
    void cmd_deleteClick();
    void EventGridSelectCell(QObject *Sender, int32_t Col, int32_t Row, bool &CanSelect);
    void cmd_upClick();
    void cmd_downClick();

    void DisplayEvents();
    void UpdateArray(const TEventForm &Source, TEvent &Dest);
    void UpdateForm(TEventForm &Dest, TEvent Source);

private:
    void createHeader();
    void createNotebook();
    void setTabOrder();
    void connectHandlers();
    void fillCloseTargets(TEventForm &editor) const;
    void enableMoveButtons(int row);
    void placeNewEvent(std::unique_ptr<TEvent> event);

    TEventArray &m_table;
};
