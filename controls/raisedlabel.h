#pragma once

#include <QWidget>

// A label whose text is drawn raised: a light copy up and left, a dark copy
// down and right, the text itself on top.
class TRzLabel : public QWidget
{
    Q_OBJECT

public:
    enum class TextStyle { Normal, Raised, Recessed };

    explicit TRzLabel(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    void setTextStyle(TextStyle style);
    void setTextColor(const QColor &color);

    // Bold MS Sans Serif at a title's size. The face Debian ships for it has
    // bitmap sizes only and no bold, so a title asks for a scalable sans.
    static QFont titleFont(int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    TextStyle m_style = TextStyle::Raised;
    QColor m_color = Qt::black;
};
