#pragma once
// Temporary stand-in until the mood face lands.
#include <QLabel>
#include <cstdint>
enum class TMood : uint8_t { smHappy, smSad, smShades, smTongue, smIndifferent, smOoh };
class TSmiley : public QLabel
{
    Q_OBJECT
public:
    explicit TSmiley(QWidget *parent = nullptr) : QLabel(parent) {}
    TMood mood() const { return m_mood; }
    void setMood(TMood m) { m_mood = m; }
signals:
    void clicked();
private:
    TMood m_mood = TMood::smHappy;
};
