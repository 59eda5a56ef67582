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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    TextStyle m_style = TextStyle::Raised;
    QColor m_color = Qt::black;
};
