#pragma once

#include "core/support/ThreadChecker.h"

#include <QAbstractButton>

// The card's capsule button: its label in 12 px semibold with 12 px of padding left
// and right and 6 above and below, on a blue capsule with white text when prominent,
// or on a faint grey one with ink text otherwise; the whole at opacity 0.7 while
// pressed. With the keyboard focus it carries a ring just inside its edge, dark on the
// light card and white inside on the blue capsule, so Tab shows where it is. Main
// thread only.
class PillButton final : public QAbstractButton {
public:
    explicit PillButton(QWidget* parent = nullptr);

    void setProminent(bool prominent);
    [[nodiscard]] bool isProminent() const { return m_prominent; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kPaddingX = 12;
    static constexpr int kPaddingY = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    bool m_prominent = true;
};
