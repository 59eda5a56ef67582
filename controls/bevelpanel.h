#pragma once

#include <QWidget>

// A panel with an outer and an inner bevel and an optional centred caption.
class TBevelPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Bevel { None, Lowered, Raised };

    explicit TBevelPanel(QWidget *parent = nullptr);

    void setBevelOuter(Bevel bevel);
    void setBevelInner(Bevel bevel);
    void setBevelWidth(int width);
    int bevelWidth() const { return m_width; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect drawBevel(QPainter &p, QRect r, Bevel bevel) const;

    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_width = 1;
    QString m_caption;
};
