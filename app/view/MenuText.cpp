/*
 * Doubles each ampersand in a copy, so "&&" becomes "&&&&".
 */
#include "app/view/MenuText.h"

namespace MenuText {

QString escaped(const QString& title)
{
    QString out = title;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

} // namespace MenuText
