#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TGroupBox;
class TRadioGroup;

// The modal editor of one event. The configuration dialog fills its controls,
// shows it, and reads the controls back after it was accepted; the editor
// itself keeps the controls consistent and checks the entries on OK.
class TEventForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEventForm(QWidget *owner);

    // Controls, read and filled by the configuration dialog.
    TGroupBox *EventNumBox;
    QLineEdit *txt_description;
    TGroupBox *GroupBox2;
    QCheckBox *chk_sunday;
    QCheckBox *chk_monday;
    QCheckBox *chk_tuesday;
    QCheckBox *chk_wednesday;
    QCheckBox *chk_thursday;
    QCheckBox *chk_friday;
    QCheckBox *chk_saturday;
    TGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QSpinBox *txt_hours;
    QSpinBox *txt_secs;
    QSpinBox *txt_mins;
    QLabel *Label4;
    QLabel *Label5;
    QComboBox *cbo_eventtype;
    TGroupBox *Group0;
    QLabel *Label6;
    QLineEdit *txt_filename;
    QPushButton *cmd_file;
    QFileDialog *OpenDlg;
    QLabel *Label7;
    QLineEdit *txt_parameters;
    QLabel *Label8;
    QLineEdit *txt_workdir;
    QCheckBox *chk_forceevent;
    TRadioGroup *WindowView;
    QCheckBox *chk_waitfinish;
    QPushButton *OKButton;
    QPushButton *BitBtn2;
    QCheckBox *chk_waitfor;
    TGroupBox *Group1;
    QLabel *Label9;
    QCheckBox *chk_everyday;
    TGroupBox *Group2;
    QLabel *Label10;
    QLineEdit *txt_message;
    QComboBox *cbo_closefile;

    // The seven day boxes by weekday number, 1 (Sunday) to 7 (Saturday).
    QCheckBox *dayBox(int day) const { return m_days.at(size_t(day)); }

    // Handlers.
    void cmd_fileClick();
    void cbo_eventtypeClick();
    void chk_everydayClick();
    void OKButtonClick();
    void chk_sundayClick(QCheckBox *Sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void createParameterGroups();
    void setTabOrder();
    void connectHandlers();

    std::array<QCheckBox *, 8> m_days{};
    // 4 while a day box clears "Every Day", so that box's own handler stays
    // out of it; 0 otherwise.
    int m_everydayTag = 0;
};
