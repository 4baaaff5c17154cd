// Fills the button with its on or off colour, and remembers the table cell it stands in.
#include "scene/ledbutton.h"

#include <QPalette>

LedButton::LedButton() = default;

void LedButton::setOnColor(const QColor& color)
{
    m_colorOn = color;
}

void LedButton::setOffColor(const QColor& color)
{
    m_colorOff = color;
}

void LedButton::setState(bool bState)
{
    m_bState = bState;
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Button, QBrush(bState ? m_colorOn : m_colorOff, Qt::SolidPattern));
    setAutoFillBackground(true);
    setPalette(pal);
    update();
}

void LedButton::setTableItem(QTableWidgetItem* pItem)
{
    m_pTableItem = pItem;
}
