// The plotter's configuration dialog: the time range and the table of variables to plot.
#pragma once

#include "viewers/viewerconfiguredialog.h"

#include <QColor>
#include <QStringList>

namespace Ui {
class ConfigurePlotterClass;
}

// The configuration dialog of a plotter: its name, the time range and the table of variables, one row per
// variable in the thirteen columns of the "Variable...%1" keys.
class ConfigurePlotter : public ViewerConfigureDialog
{
    Q_OBJECT

public:
    ConfigurePlotter(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigurePlotter() override;

    void addVariableRow(const QString& strLabel, const QString& strDelimiter, const QString& strExpression,
                        const QString& strDelExpression, const QColor& color, const QString& strYMin,
                        const QString& strYMax, bool bDyn, bool bLog, bool bHex, bool bSigned, quint64 uBytes,
                        bool bLittleEndian);

    Ui::ConfigurePlotterClass* ui;
    QStringList m_lHeaders;

public Q_SLOTS:
    void slotAddVariable();
    void slotDeleteVariable();
    void slotDoubleClickInWidget();

protected:
    void readObjectGroup(QSettings& settings) override;
    void writeObjectGroup(QSettings& settings) override;

private:
    void resetTable();
    void setCheckBoxCell(int iRow, int iColumn, bool bChecked);
    QString cellText(int iRow, int iColumn) const;
    bool cellChecked(int iRow, int iColumn) const;
};
