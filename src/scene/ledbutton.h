// A button that shows an on/off state in a table cell of the adapter's service panels.
#pragma once

#include <QColor>
#include <QPushButton>

class QTableWidgetItem;

// A push button used as an on/off indicator in a table cell. The colours take effect with the next setState.
class LedButton : public QPushButton
{
    Q_OBJECT

public:
    LedButton();

    void setOnColor(const QColor& color);
    void setOffColor(const QColor& color);
    void setState(bool bState);
    void setTableItem(QTableWidgetItem* pItem);

    QTableWidgetItem* m_pTableItem = nullptr; // the cell the button stands in; not owned
    QColor m_colorOn;
    QColor m_colorOff;
    bool m_bState = false;
};
