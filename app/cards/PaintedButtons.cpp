/*
 * Gives a widget's painted buttons a place in Qt's accessibility tree. describe() stores the list
 * in a child object of the widget and installs a factory, which recognises a described widget by
 * that child and wraps it in a WidgetAccessible. That interface lists the widget's real children
 * first and makes a ButtonAccessible when a button is first asked for. A ButtonAccessible keeps
 * just the widget and an index and looks its entry up anew on each query, so a list replaced by a
 * later describe() shows through interfaces already handed out.
 */
#include "app/cards/PaintedButtons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <map>
#include <utility>

namespace {

// The buttons, kept on the widget as a child object, so they go with it.
class Description final : public QObject {
public:
    Description(QWidget& widget, std::vector<PaintedButtons::Button> buttons)
        : QObject(&widget), buttons(std::move(buttons))
    {
        // Description has no Q_OBJECT, so findChild matches it as a plain QObject and this name
        // alone tells it from the widget's other children. It must stay equal to the name in
        // descriptionOf.
        setObjectName(QStringLiteral("sorvane-painted-buttons"));
    }
    std::vector<PaintedButtons::Button> buttons;
};

Description* descriptionOf(QObject* object)
{
    // Direct children only, or a described widget deeper in the tree would lend its buttons to
    // this one.
    return object ? object->findChild<Description*>(QStringLiteral("sorvane-painted-buttons"),
                                                    Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// One painted button: no object of its own, so its widget's interface owns it.
class ButtonAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ButtonAccessible(QWidget* widget, std::size_t index) : m_widget(widget), m_index(index) {}

    bool isValid() const override { return button() != nullptr; }
    QObject* object() const override { return nullptr; }
    // The handle is taken from the top-level widget, since a child widget often has no native
    // window of its own.
    QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        const auto* b = button();
        return b && t == QAccessible::Name && b->name ? b->name() : QString();
    }

    QRect rect() const override
    {
        const auto* b = button();
        const QRect local = b && b->rect ? b->rect() : QRect();
        // This also covers a destroyed widget: button() is then null and the rectangle empty, so
        // m_widget is not dereferenced below. A button at (10, 20) in a widget whose corner is at
        // (100, 200) on screen is reported at (110, 220), its size unchanged.
        if (local.isEmpty())
            return {};
        return {m_widget->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto* b = button();
        // The test of b comes first because a null b can mean that m_widget is gone.
        s.invisible = !b || !m_widget->isVisible() || !b->rect || b->rect().isEmpty();
        s.disabled = !b || !b->press;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches doAction only through this cast; without it the button would be announced but
        // could not be pressed.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override
    {
        if (action != pressAction())
            return;
        if (const auto* b = button(); b && b->press)
            b->press();
    }

private:
    const PaintedButtons::Button* button() const
    {
        const Description* d = descriptionOf(m_widget.data());
        // Null once the widget is destroyed or a shorter list has replaced the old one. The
        // pointer goes into the vector, so it must not be kept past a call of describe().
        return d && m_index < d->buttons.size() ? &d->buttons[m_index] : nullptr;
    }

    QPointer<QWidget> m_widget;
    std::size_t m_index;
};

// The widget as Qt describes it, with its painted buttons after its child widgets.
class WidgetAccessible final : public QAccessibleWidget {
public:
    explicit WidgetAccessible(QWidget* widget)
        : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client)
    {
    }
    ~WidgetAccessible() override
    {
        // The buttons were registered without a QObject whose destruction would remove them from
        // Qt's registry, so they are deleted here by id.
        for (const auto& [index, id] : m_buttons)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(buttonCount()); }

    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        // With two child widgets, index 3 is button 1. A negative index has already gone to the
        // base class, so the cast cannot wrap.
        const auto button = static_cast<std::size_t>(index - own);
        if (button >= buttonCount())
            return nullptr;
        // Registered once and then found by id, so a button keeps the same interface between
        // calls, which indexOfChild relies on when it compares pointers.
        auto found = m_buttons.find(button);
        if (found == m_buttons.end())
            found = m_buttons
                        .emplace(button, QAccessible::registerAccessibleInterface(
                                             new ButtonAccessible(widget(), button)))
                        .first;
        return QAccessible::accessibleInterface(found->second);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [index, id] : m_buttons)
            if (QAccessible::accessibleInterface(id) == child)
                return QAccessibleWidget::childCount() + static_cast<int>(index);
        return QAccessibleWidget::indexOfChild(child);
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int own = QAccessibleWidget::childCount();
        for (std::size_t i = 0; i < buttonCount(); ++i) {
            // Buttons are tried before the child widgets, in list order, so the first of two
            // overlapping ones wins. The point is in screen coordinates, as is rect(), and a
            // hidden button's empty rectangle contains no point.
            QAccessibleInterface* button = child(own + static_cast<int>(i));
            if (button && button->rect().contains(x, y))
                return button;
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    std::size_t buttonCount() const
    {
        const Description* d = descriptionOf(widget());
        return d ? d->buttons.size() : 0;
    }

    mutable std::map<std::size_t, QAccessible::Id> m_buttons;
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Asked once for each class up the object's chain: answer for its own class only.
    auto* widget = qobject_cast<QWidget*>(object);
    // Widgets without a description are left to Qt's other factories. Qt keeps the interface it
    // first gets for an object, so describe() has to run before the widget's interface is first
    // asked for.
    if (!widget || className != QLatin1String(object->metaObject()->className()) || !descriptionOf(object))
        return nullptr;
    return new WidgetAccessible(widget);
}

} // namespace

void PaintedButtons::describe(QWidget& widget, std::vector<Button> buttons)
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    // The list is swapped inside the existing object, so the widget never has two children under
    // the lookup name.
    if (Description* known = descriptionOf(&widget))
        known->buttons = std::move(buttons);
    else
        new Description(widget, std::move(buttons)); // owned by the widget

}
