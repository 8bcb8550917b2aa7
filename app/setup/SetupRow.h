#pragma once

#include "app/setup/SetupTexts.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QWidget>

class PillButton;
class QLabel;

// One step of the setup card: the symbol on its tinted circle, the step's name, its
// detail wrapping to as many lines as it needs and, while the step is not done, its
// button; on a white rounded card with a light rim. Main thread only.
class SetupRow final : public QWidget {
public:
    explicit SetupRow(QWidget* parent = nullptr);

    void setRow(const SetupTexts::Row& row);
    [[nodiscard]] const SetupTexts::Row& row() const { return m_row; }

    [[nodiscard]] QLabel* nameLabel() const { return m_name; }
    [[nodiscard]] QLabel* detailLabel() const { return m_detail; }
    [[nodiscard]] PillButton* button() const { return m_button; }

    // The row's button was pressed.
    Signal<SetupStep> opened;

    static constexpr int kPadding = 16;
    static constexpr int kBadge = 44;
    static constexpr double kRadius = 28;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    class Badge;

    SetupTexts::Row m_row;
    Badge* m_badge = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_buttonBox = nullptr;
    PillButton* m_button = nullptr;
};
