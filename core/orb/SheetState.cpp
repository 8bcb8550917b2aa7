/*
 * Each setter stores its value before it emits, so a listener reads the new state.
 */
#include "core/orb/SheetState.h"

#include <utility>

void SheetState::setOpen(bool open)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_isOpen = open;
    changed.emit();
}

void SheetState::setSelectedApp(std::optional<std::string> app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (app)
        m_lastSelectedApp = app;
    m_selectedApp = std::move(app);
    changed.emit();
}

void SheetState::setSheetAnchor(UnitPoint anchor)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_sheetAnchor = anchor;
    changed.emit();
}
