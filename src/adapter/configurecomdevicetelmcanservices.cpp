// The adapter dialog's service panels: function blocks, GPIO, LEDs, ADC and PWM, I2C, the RS-232 channels and
// CAN, each shown from what the adapter reports and sending what the user sets.
#include "adapter/configurecomdevicetelmcan.h"

#include "ui_configurecomdevicetelmcan.h"

#include "adapter/configitemtelmcan.h"
#include "adapter/telmcandialogcells.h"
#include "app/msgbox.h"
#include "devicedialogs/configurecomdevicers232.h"
#include "scene/ledbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>

namespace {

// The tool-box items that stand for function blocks, by title, with their FBlock ids.
const struct
{
    // Compared as exact text against each tool-box item title in slotShowFBlocks; an item whose
    // title matches no entry is never disabled or enabled there.
    const char* pszTitle;
    // Matched against FBlock::m_uFBlockId, so every active block instance with this id enables the
    // same tool-box item.
    int iFBlockId;
} g_aBlockItems[] = {{"GPIO", 1}, {"I2C", 2}, {"SPI", 3}, {"RS232", 4}, {"ADC", 5},
                     {"LED", 6},  {"ECL", 7}, {"LIN", 8}, {"CAN", 9},   {"PWM", 10}};

// Used only to stamp the debug output of the send and set slots, down to milliseconds, so two
// quick clicks can be told apart in the log.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

// An empty cell item carrying a key in its user role; the widget standing on it finds its cell through it.
QTableWidgetItem* keyItem(int iKey)
{
    // The item carries no text; the widget put on the same cell covers it, and the handler reads
    // the key back from Qt::UserRole.
    auto* pItem = new QTableWidgetItem;
    pItem->setData(Qt::UserRole, iKey);
    return pItem;
}

// The item given here lets the click handler reach the cell (row, column and key) through the
// button's m_pTableItem, since the button's own signal carries no arguments.
LedButton* ledButton(const QColor& colorOn, const QColor& colorOff, bool bState, QTableWidgetItem* pItem)
{
    auto* pButton = new LedButton;
    pButton->setOnColor(colorOn);
    pButton->setOffColor(colorOff);
    pButton->setState(bState);
    pButton->setTableItem(pItem);
    return pButton;
}

// An empty text passes this test, so callers that need at least one digit must check the length
// themselves.
bool isHexText(const QString& str)
{
    for (const QChar c : str) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    return true;
}

// Keys the variant does not have give no name; they leave no empty entry between the commas.
QString joinedNames(QStringList lNames)
{
    // Removes every empty name. For example {"GPIO", "", "CAN"} becomes "GPIO, CAN" rather than
    // "GPIO, , CAN".
    lNames.removeAll(QString());
    return lNames.join(QStringLiteral(", "));
}

} // namespace

// ---- function blocks

void ConfigureComDeviceTelmCan::slotShowFBlocks()
{
    // Without an adapter the table and tool box keep whatever they showed last.
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetFunctionBlocks;
    // The slot is connected again at the end, so disconnecting first keeps exactly one connection
    // however often the list is rebuilt; otherwise each click would switch the block once per
    // rebuild.
    disconnect(pTable, &QTableWidget::itemClicked, this, &ConfigureComDeviceTelmCan::slotFBlockClicked);
    const QList<FBlock*> lBlocks = pAdapter->controlGetFBlockList();
    // Clearing to zero rows first drops the old items, so no row keeps a stale check state or
    // user-role index.
    pTable->setRowCount(0);
    pTable->setRowCount(int(lBlocks.size()));

    // The list runs parallel to the tool-box items; -1 marks an item that stands for no function
    // block (such as the prompt page), and such an item is left as it is.
    QList<int> lItemBlockIds(ui->toolBox->count(), -1);
    for (int i = 0; i < ui->toolBox->count(); ++i) {
        for (const auto& blockItem : g_aBlockItems) {
            if (ui->toolBox->itemText(i) == QLatin1String(blockItem.pszTitle)) {
                lItemBlockIds[i] = blockItem.iFBlockId;
                // Every block item starts disabled; only an active block below turns its item back
                // on, so an item whose block is missing or inactive stays unusable.
                ui->toolBox->setItemEnabled(i, false);
            }
        }
    }

    for (int r = 0; r < lBlocks.size(); ++r) {
        const FBlock* pBlock = lBlocks[r];
        pTable->setItem(r, 0, readOnlyItem(pBlock->m_strName));
        pTable->setItem(r, 1, readOnlyItem(QString::number(pBlock->m_uFBlockId)));
        pTable->setItem(r, 2, readOnlyItem(QString::number(pBlock->m_uInstId)));
        // The "active" column is a checkbox. It is clickable only when the adapter reports the
        // block as startable; otherwise it shows the state but ignores clicks.
        auto* pActive = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
        if (pAdapter->controlIsFBlockStartable(pBlock->m_uKey))
            flags |= Qt::ItemIsEnabled;
        pActive->setFlags(flags);
        pActive->setCheckState(pBlock->m_bActive ? Qt::Checked : Qt::Unchecked);
        // The row index into lBlocks goes with the item so that slotFBlockClicked can find the
        // block again from the clicked cell.
        pActive->setData(Qt::UserRole, r);
        pTable->setItem(r, 3, pActive);
        QStringList lBlocked;
        // Keys of blocks that the block conflicts with; names the variant does not know are
        // dropped by joinedNames.
        for (const quint16 uKey : pBlock->m_lConflictKeys)
            lBlocked.append(pAdapter->controlGetFBlockName(uKey));
        pTable->setItem(r, 4, readOnlyItem(joinedNames(lBlocked)));
        QStringList lBlockers;
        for (const FBlock* pBlocker : pAdapter->controlGetFBlockBlocker(pBlock->m_uKey))
            lBlockers.append(pBlocker->m_strName);
        pTable->setItem(r, 5, readOnlyItem(joinedNames(lBlockers)));
        // An inactive block still gets its row but does not enable a tool-box item.
        if (!pBlock->m_bActive)
            continue;
        for (int i = 0; i < lItemBlockIds.size(); ++i) {
            if (lItemBlockIds[i] == pBlock->m_uFBlockId)
                ui->toolBox->setItemEnabled(i, true);
        }
    }
    pTable->resizeColumnsToContents();
    // Connected only after all items are set, so filling the table cannot reach the click handler.
    connect(pTable, &QTableWidget::itemClicked, this, &ConfigureComDeviceTelmCan::slotFBlockClicked);
}

void ConfigureComDeviceTelmCan::slotFBlockClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    // Only clicks on an enabled checkbox in column 3 count; clicks on the name, id or conflict
    // columns do nothing.
    if (!pAdapter || !pItem || pItem->column() != 3 || !(pItem->flags() & Qt::ItemIsEnabled))
        return;
    const QList<FBlock*> lBlocks = pAdapter->controlGetFBlockList();
    // The stored row is checked against the current list, because the adapter's list may have
    // shrunk since the table was built.
    const int iRow = pItem->data(Qt::UserRole).toInt();
    if (iRow < 0 || iRow >= lBlocks.size())
        return;
    const FBlock* pBlock = lBlocks[iRow];
    // A row that no longer shows the object's block (its variant changed meanwhile) switches nothing.
    const QTableWidgetItem* pName = ui->tableWidgetFunctionBlocks->item(pItem->row(), 0);
    // A mismatch rebuilds the table from the current list instead of switching a block the user
    // did not see.
    if (!pName || pName->text() != pBlock->m_strName) {
        slotShowFBlocks();
        return;
    }
    const uchar uEnable = pItem->checkState() == Qt::Checked ? 1 : 0;
    // The block is switched only when the click changed the cell; the table follows the adapter's answer.
    if (bool(uEnable) == pBlock->m_bActive)
        return;
    // Sends the new state, then asks for the complete block list again, so every row, including
    // the conflict columns of other blocks, can reflect the adapter's answer.
    pAdapter->FBControl_ControlFBlock_Set(pBlock->m_uFBlockId, pBlock->m_uInstId, uEnable);
    pAdapter->FBControl_ControlFBlock_Get_All();
}

// ---- GPIO

namespace {

// Scans the six keys from 0x0101 to 0x0106 in order and keeps only existing, active blocks; the
// GPIO tables list their rows in this order.
QList<const FBlock*> activeGpioBlocks(ConfigItemTelmCan* pAdapter)
{
    QList<const FBlock*> lBlocks;
    for (ushort uKey = 0x0101; uKey <= 0x0106; ++uKey) {
        const FBlock* pBlock = pAdapter->controlGetFBlock(uKey);
        if (pBlock && pBlock->m_bActive)
            lBlocks.append(pBlock);
    }
    return lBlocks;
}

// The key is stored in the user role of entry 0 whatever entry is current, so the handler finds it
// without knowing the selection.
QComboBox* modeSelector(const QStringList& lEntries, int iKey, int iIndex)
{
    auto* pBox = new QComboBox;
    pBox->addItems(lEntries);
    pBox->setItemData(0, iKey, Qt::UserRole);
    pBox->setCurrentIndex(iIndex);
    return pBox;
}

} // namespace

void ConfigureComDeviceTelmCan::slotShowGpioConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetGpioConfiguration;
    // The current cell is remembered because rebuilding the table resets it; it is restored at the
    // end if that row still exists.
    const int iCurrentRow = pTable->currentRow();
    const int iCurrentColumn = pTable->currentColumn();
    const QList<const FBlock*> lBlocks = activeGpioBlocks(pAdapter);
    int iRows = 0;
    // The row count is the sum of the pin counts of all active GPIO blocks.
    for (const FBlock* pBlock : lBlocks)
        iRows += pBlock->m_uPinCount;
    pTable->setRowCount(0);
    pTable->setRowCount(iRows);
    int iRow = 0;
    for (const FBlock* pBlock : lBlocks) {
        const uchar uInst = pBlock->m_uInstId;
        // At most 8 pins per block are shown, since the interrupt mask and port state are read one
        // bit per pin.
        for (int p = 0; p < pBlock->m_uPinCount && p < 8; ++p, ++iRow) {
            // Key = instance * 256 + pin. For example, instance 2, pin 5 gives 517, which the
            // handler splits back with >> 8 and & 0xFF.
            const int iKey = uInst * 256 + p;
            // The mode byte packs the hardware mode in bits 0–1 and the interrupt mode above them.
            // For example, 0x06 selects "Output" (6 & 3 = 2) and "Any Edge" (6 >> 2 = 1).
            const uchar uFunction = pAdapter->gpioGetPortMode(uInst, uchar(p));
            pTable->setItem(iRow, 0, readOnlyItem(pBlock->m_strName + QLatin1Char('.') + QString::number(p)));
            pTable->setItem(iRow, 1, keyItem(iKey));
            QComboBox* pHw = modeSelector({QStringLiteral("Input"), QStringLiteral("Input with Pullup"),
                                           QStringLiteral("Output")},
                                          iKey, uFunction & 3);
            pTable->setCellWidget(iRow, 1, pHw);
            connect(pHw, &QComboBox::currentIndexChanged, this, &ConfigureComDeviceTelmCan::slotGpioConfigurationClicked);
            // Only pins whose bit is set in the block's interrupt mask get an interrupt selector;
            // the others show "-" and count as interrupt mode 0 when sent.
            if ((pBlock->m_uInterruptMask >> p) & 1) {
                pTable->setItem(iRow, 2, keyItem(iKey));
                QComboBox* pSw = modeSelector({QStringLiteral("No Interrupt"), QStringLiteral("Any Edge"),
                                               QStringLiteral("Falling Edge"), QStringLiteral("Rising Edge")},
                                              iKey, uFunction >> 2);
                pTable->setCellWidget(iRow, 2, pSw);
                connect(pSw, &QComboBox::currentIndexChanged, this,
                        &ConfigureComDeviceTelmCan::slotGpioConfigurationClicked);
            } else {
                pTable->setItem(iRow, 2, readOnlyItem(QStringLiteral("-")));
            }
            pTable->setItem(iRow, 3, readOnlyItem(QStringLiteral("-")));
        }
    }
    pTable->resizeColumnsToContents();
    if (iCurrentRow >= 0 && iCurrentRow < iRows)
        pTable->setCurrentCell(iCurrentRow, iCurrentColumn);
}

void ConfigureComDeviceTelmCan::slotGpioConfigurationClicked(int iCurrentIndex)
{
    ConfigItemTelmCan* pAdapter = adapter();
    auto* pSender = qobject_cast<QComboBox*>(sender());
    if (!pAdapter || !pSender)
        return;
    // Both selectors of a pin carry the same key, so either one identifies instance and pin.
    const int iKey = pSender->itemData(0, Qt::UserRole).toInt();
    QTableWidget* pTable = ui->tableWidgetGpioConfiguration;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotGpioConfigurationClicked:") << pSender
                       << iKey << pTable->currentRow() << pTable->currentColumn() << iCurrentIndex;
    // The row is searched so that the other selector of the same pin can be read: a change to
    // either one sends the full mode byte.
    for (int iRow = 0; iRow < pTable->rowCount(); ++iRow) {
        auto* pHw = qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 1));
        auto* pSw = qobject_cast<QComboBox*>(pTable->cellWidget(iRow, 2));
        if (pSender != pHw && pSender != pSw)
            continue;
        // A pin without an interrupt selector sends interrupt mode 0.
        const int iHw = pHw ? pHw->currentIndex() : 0;
        const int iSw = pSw ? pSw->currentIndex() : 0;
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotGpioConfigurationClicked: found at row")
                           << iRow << QStringLiteral("hwMode") << iHw << QStringLiteral(", swMode=") << iSw;
        const uchar uInst = uchar(iKey >> 8);
        // Rebuilds the mode byte as interrupt * 4 + hardware. For example, "Falling Edge" (2) with
        // "Input with Pullup" (1) sends 9.
        pAdapter->FBGpio_Init_Set(uInst, uchar(iKey & 0xFF), uchar(iSw * 4 + iHw));
        // After the set, the instance's configuration and complete port state are requested again
        // so both GPIO tables can follow what the adapter accepted.
        pAdapter->FBGpio_Init_Get(uInst, 0xFF);
        pAdapter->FBGpio_CompletePortState_Get(uInst);
        return;
    }
}

void ConfigureComDeviceTelmCan::slotShowGpioStates(bool bClear)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetGpioStates;
    const QList<const FBlock*> lBlocks = activeGpioBlocks(pAdapter);
    // Formats the port state as two upper-case hex digits. For example, 10 becomes "0A".
    const auto stateText = [pAdapter](uchar uInst) {
        return QStringLiteral("%1").arg(pAdapter->gpioGetCompletePortState(uInst), 2, 16, QLatin1Char('0')).toUpper();
    };
    // A refresh only updates what exists; the buttons and their connections stay, so a click acts once.
    if (!bClear && pTable->rowCount() > 0 && pTable->rowCount() == lBlocks.size()) {
        for (int k = 0; k < lBlocks.size(); ++k) {
            const uchar uInst = lBlocks[k]->m_uInstId;
            if (QTableWidgetItem* pHex = pTable->item(k, 1))
                pHex->setText(stateText(uInst));
            for (int p = 0; p < lBlocks[k]->m_uPinCount && p < 8; ++p) {
                // Pin p sits in column 9 - p, so pin 0 is in column 9 and pin 7 in column 2, and
                // the row reads like the hex byte with its high bit on the left.
                if (auto* pButton = qobject_cast<LedButton*>(pTable->cellWidget(k, 9 - p)))
                    pButton->setState(pAdapter->gpioGetPortState(uInst, uchar(p)) != 0);
            }
        }
        return;
    }
    // A full rebuild happens when asked for, on the first fill, or when the number of active
    // blocks changed, since rows would no longer line up with blocks.
    pTable->setRowCount(0);
    pTable->setRowCount(int(lBlocks.size()));
    for (int k = 0; k < lBlocks.size(); ++k) {
        const FBlock* pBlock = lBlocks[k];
        const uchar uInst = pBlock->m_uInstId;
        pTable->setItem(k, 0, readOnlyItem(pBlock->m_strName));
        pTable->setItem(k, 1, readOnlyItem(stateText(uInst)));
        for (int p = 0; p < pBlock->m_uPinCount && p < 8; ++p) {
            // The key item under the button is made non-editable so a double click cannot open an
            // editor behind the LED.
            QTableWidgetItem* pItem = keyItem(uInst * 256 + p);
            pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
            pTable->setItem(k, 9 - p, pItem);
            // Bit 1 of the mode byte marks an output: outputs show red, inputs (with or without
            // pull-up) show green.
            const bool bInput = !(pAdapter->gpioGetPortMode(uInst, uchar(p)) & 2);
            LedButton* pButton =
                ledButton(bInput ? QColor(Qt::green) : QColor(Qt::red), bInput ? QColor(Qt::darkGreen) : QColor(Qt::darkRed),
                          pAdapter->gpioGetPortState(uInst, uchar(p)) != 0, pItem);
            pTable->setCellWidget(k, 9 - p, pButton);
            // qOverload<> picks the overload without arguments, which finds the cell through the
            // sending button.
            connect(pButton, &LedButton::clicked, this, qOverload<>(&ConfigureComDeviceTelmCan::slotGpioStateClicked));
        }
    }
    pTable->resizeColumnsToContents();
    // Columns 2 to 9 are made as wide as a row is high, so each LED cell is square; row 0 is only
    // measured when it exists.
    if (pTable->rowCount() > 0) {
        for (int c = 2; c < 10; ++c)
            pTable->setColumnWidth(c, pTable->rowHeight(0));
    }
}

void ConfigureComDeviceTelmCan::slotGpioStateClicked()
{
    // A sender that is not a LedButton is ignored.
    if (auto* pButton = qobject_cast<LedButton*>(sender()))
        slotGpioStateClicked(pButton->m_pTableItem);
}

void ConfigureComDeviceTelmCan::slotGpioStateClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter || !pItem)
        return;
    const int iKey = pItem->data(Qt::UserRole).toInt();
    const uchar uInst = uchar(iKey >> 8);
    const uchar uPin = uchar(iKey & 0xFF);
    // Only a plain output without interrupt mode can be set from here.
    if (pAdapter->gpioGetPortMode(uInst, uPin) != 2)
        return;
    const auto* pButton = qobject_cast<LedButton*>(ui->tableWidgetGpioStates->cellWidget(pItem->row(), pItem->column()));
    // A missing button counts as off, so the pin is then set to 1.
    const bool bState = pButton && pButton->m_bState;
    // Sends the inverse of what the button shows, which toggles the pin; the button itself changes
    // only when the states are shown again.
    pAdapter->FBGpio_SinglePinState_Set(uInst, uPin, bState ? 0 : 1);
}

// ---- LED

void ConfigureComDeviceTelmCan::slotShowLeds()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetLeds;
    // One bit per LED, with bit k for LED k + 1 in the table.
    const uchar uLeds = pAdapter->ledGetCompleteState();
    pTable->setRowCount(0);
    // The table always has seven rows, whatever the adapter reports.
    pTable->setRowCount(7);
    for (int k = 0; k < 7; ++k) {
        pTable->setItem(k, 0, readOnlyItem(QString::number(k + 1)));
        pTable->setItem(k, 1, readOnlyItem(QStringLiteral("constant")));
        pTable->setItem(k, 2, readOnlyItem(QStringLiteral("-")));
        // Key 256 + k; the handler keeps only the low byte, so LED row k sends index k (0 to 6).
        QTableWidgetItem* pItem = keyItem(256 + k);
        pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
        pTable->setItem(k, 3, pItem);
        LedButton* pButton = ledButton(QColor(Qt::red), QColor(Qt::darkRed), (uLeds >> k) & 1, pItem);
        pTable->setCellWidget(k, 3, pButton);
        connect(pButton, &LedButton::clicked, this, qOverload<>(&ConfigureComDeviceTelmCan::slotActivateLedClicked));
    }
    // Makes the LED column as wide as a row is high, so the button cell is square.
    pTable->setColumnWidth(3, pTable->rowHeight(3));
}

void ConfigureComDeviceTelmCan::slotActivateLedClicked()
{
    if (auto* pButton = qobject_cast<LedButton*>(sender()))
        slotActivateLedClicked(pButton->m_pTableItem);
}

void ConfigureComDeviceTelmCan::slotActivateLedClicked(QTableWidgetItem* pItem)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter || !pItem)
        return;
    // The low byte of the key is the LED index; the 256 offset is dropped here.
    const uchar uLed = uchar(pItem->data(Qt::UserRole).toInt() & 0xFF);
    const auto* pButton = qobject_cast<LedButton*>(ui->tableWidgetLeds->cellWidget(pItem->row(), pItem->column()));
    const bool bState = pButton && pButton->m_bState;
    // Sends the inverse of the shown state, then requests all LED states so the table can follow
    // the adapter.
    pAdapter->FBLed_SingleLedState_Set(uLed, bState ? 0 : 1);
    pAdapter->FBLed_CompleteLedState_Get();
}

// ---- ADC and PWM

void ConfigureComDeviceTelmCan::slotShowAdcValues()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    QTableWidget* pTable = ui->tableWidgetAdcValues;
    // An empty table means the first fill; later calls only change texts in place.
    const bool bBuild = pTable->rowCount() == 0;
    pTable->setRowCount(8);
    // A label set since, or a value longer than any before, must not end up cut off in a cell fitted earlier.
    bool bWider = bBuild;
    for (int c = 0; c < 8; ++c) {
        const uchar uChannel = uchar(c);
        const ushort uRaw = pAdapter->adcGetRawValue(uChannel);
        // The shown value is factor times raw count. For example, factor 0.01 and raw 250 give
        // 2.5.
        const float fValue = pAdapter->adcGetFactor(uChannel) * float(uRaw);
        const QString aTexts[] = {QString::number(c), pAdapter->adcGetLabel(uChannel),
                                  QString::number(double(pAdapter->adcGetMaxValue(uChannel)), 'g', 6),
                                  QString::number(uRaw), QString::number(double(fValue), 'g', 6)};
        // The channel number in column 0 is written only when the table is built; refreshes start
        // at the label column.
        for (int iColumn = bBuild ? 0 : 1; iColumn < 5; ++iColumn) {
            if (QTableWidgetItem* pItem = pTable->item(c, iColumn)) {
                // The table is refitted only when some text got longer or a cell was new, so
                // steady refreshes leave the column widths alone.
                bWider = bWider || aTexts[iColumn].size() > pItem->text().size();
                pItem->setText(aTexts[iColumn]);
            } else {
                pTable->setItem(c, iColumn, readOnlyItem(aTexts[iColumn]));
                bWider = true;
            }
        }
    }
    if (bWider)
        pTable->resizeColumnsToContents();
}

void ConfigureComDeviceTelmCan::slotAdcSetConfigClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    storeAndReload();
    // The sample count is read from the selector's text; a text that is not a number sends 0.
    pAdapter->FBAdc_Init_Set(ushort(ui->comboBoxAdcSamples->currentText().toUInt()));
}

void ConfigureComDeviceTelmCan::slotShowPwmValue()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->lineEditPwmFrequency->setText(QString::number(pAdapter->pwmGetFrequency()));
    ui->lineEditPwmRelValue->setText(QString::number(pAdapter->pwmGetValue()));
}

// A relative value is a percentage: anything else would reach the adapter cut to its low byte.
void ConfigureComDeviceTelmCan::slotPwmSetConfigClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    bool bOk = false;
    // Surrounding spaces are allowed. For example, " 75 " gives 75, while "150" or "abc" is
    // refused with a warning and nothing is sent.
    const uint uPercent = ui->lineEditPwmRelValue->text().trimmed().toUInt(&bOk);
    if (!bOk || uPercent > 100) {
        MsgBox::warning(this, QStringLiteral("PWM"),
                        QStringLiteral("The relative value \"%1\" is not a number from 0 to 100.")
                            .arg(ui->lineEditPwmRelValue->text()));
        return;
    }
    storeAndReload();
    // The frequency is not checked; text that is not a number sends 0.
    pAdapter->FBPwm_Init_Set(ui->lineEditPwmFrequency->text().toUInt(), uchar(uPercent));
}

// ---- I2C

void ConfigureComDeviceTelmCan::slotI2cShowConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    // The mode is a bit set (1 master, 2 slave, 4 spy), and each radio button follows its own bit.
    const int iMode = pAdapter->i2cGetMode();
    ui->radioButtonMaster->setChecked(iMode & 1);
    ui->radioButtonSlave->setChecked(iMode & 2);
    ui->radioButtonSpy->setChecked(iMode & 4);
    ui->checkBoxI2cInternalPullup->setChecked(pAdapter->i2cGetHwMode() & 1);
    // Address and mask are shown as two upper-case hex digits. For example, 0x3c becomes "3C".
    ui->lineEditI2cAddress->setText(QStringLiteral("%1").arg(pAdapter->i2cGetAddress(), 2, 16, QLatin1Char('0')).toUpper());
    ui->lineEditI2cMask->setText(QStringLiteral("%1").arg(pAdapter->i2cGetMask(), 2, 16, QLatin1Char('0')).toUpper());
    ui->lineEditI2cBitrate->setText(QString::number(pAdapter->i2cGetBaudrate()));
    ui->lineEditI2cPollIntervall->setText(QString::number(pAdapter->i2cGetIntervall()));
}

void ConfigureComDeviceTelmCan::slotI2cSetConfigurationClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cSetConfigurationClicked at") << nowText();
    // Rebuilds the bit set from the radio buttons, the reverse of slotI2cShowConfiguration. For
    // example, only Slave checked gives 2.
    const uchar uMode = uchar((ui->radioButtonMaster->isChecked() ? 1 : 0) + (ui->radioButtonSlave->isChecked() ? 2 : 0)
                              + (ui->radioButtonSpy->isChecked() ? 4 : 0));
    // Address and mask are parsed as hex and cut to a byte; bit rate and poll interval are parsed
    // as decimal. Any text that does not parse sends 0.
    pAdapter->FBI2c_Init_Set(uMode, ui->checkBoxI2cInternalPullup->isChecked() ? 1 : 0,
                             ui->checkBoxI2cIgnoreAck->isChecked() ? 1 : 0,
                             uchar(ui->lineEditI2cAddress->text().toUInt(nullptr, 16)),
                             uchar(ui->lineEditI2cMask->text().toUInt(nullptr, 16)),
                             ui->lineEditI2cBitrate->text().toUInt(),
                             ushort(ui->lineEditI2cPollIntervall->text().toUInt()));
    // Asks for the configuration again so the fields can show what the adapter took.
    pAdapter->FBI2c_Init_Get();
}

void ConfigureComDeviceTelmCan::slotI2cSendMessageClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cSendMessageClicked at") << nowText();
    // The target address is hex, as in the configuration fields; the message text is passed on
    // unchanged.
    pAdapter->FBI2c_Message_Set(uchar(ui->lineEditI2cTargetAddress->text().toUInt(nullptr, 16)),
                                ui->lineEditI2cMessage->text());
}

void ConfigureComDeviceTelmCan::slotI2cReceiveMessageClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotI2cReceiveMessageClicked at") << nowText();
    // The receive length is decimal and cut to a byte.
    pAdapter->FBI2c_Message_Get(uchar(ui->lineEditI2cTargetAddress->text().toUInt(nullptr, 16)),
                                uchar(ui->lineEditI2cRxLength->text().toUInt()));
}

void ConfigureComDeviceTelmCan::slotI2cMessageReceived(QString strPayload)
{
    // Without an adapter the received payload is dropped.
    if (adapter())
        ui->lineEditI2cMessageReceived->setText(strPayload);
}

// ---- RS-232 channels

void ConfigureComDeviceTelmCan::slotRs232ShowConfiguration(uchar InstID, uint BaudRate, uchar Databits, uchar Parity,
                                                           uchar Stopbits, ushort DelayTime)
{
    if (!adapter())
        return;
    // Only instances 1 and 2 have a page; any other instance, or a page the current variant has
    // not made, leaves the answer unshown.
    ConfigureComDeviceRs232* pPage = InstID == 1   ? m_pConfigureComDeviceRs232_1
                                     : InstID == 2 ? m_pConfigureComDeviceRs232_2
                                                   : nullptr;
    if (pPage)
        pPage->setConfiguration(BaudRate, Databits, Parity, Stopbits, DelayTime);
}

void ConfigureComDeviceTelmCan::setRs232Config(int iChannel)
{
    ConfigItemTelmCan* pAdapter = adapter();
    // Any channel other than 1 uses the second page.
    ConfigureComDeviceRs232* pPage = iChannel == 1 ? m_pConfigureComDeviceRs232_1 : m_pConfigureComDeviceRs232_2;
    if (!pAdapter || !pPage)
        return;
    // Init_Set gets only the channel number, so the page's values reach the adapter through the
    // settings: the page writes them first, then the adapter reads them back before sending.
    pPage->writeSettings();
    pAdapter->readSettings();
    pAdapter->FBRs232_Init_Set(uchar(iChannel));
}

void ConfigureComDeviceTelmCan::slotRs232_1SetConfigClicked()
{
    setRs232Config(1);
}

void ConfigureComDeviceTelmCan::slotRs232_2SetConfigClicked()
{
    setRs232Config(2);
}

void ConfigureComDeviceTelmCan::slotRs232_1SendMessageClicked()
{
    if (ConfigItemTelmCan* pAdapter = adapter()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotRs232_1SendMessageClicked at") << nowText();
        pAdapter->FBRs232_Message_Start(1, ui->lineEditRs232_1Message->text());
    }
}

void ConfigureComDeviceTelmCan::slotRs232_2SendMessageClicked()
{
    if (ConfigItemTelmCan* pAdapter = adapter()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotRs232_2SendMessageClicked at") << nowText();
        pAdapter->FBRs232_Message_Start(2, ui->lineEditRs232_2Message->text());
    }
}

// Channel 1 goes to the first text box; any other channel goes to the second.
void ConfigureComDeviceTelmCan::appendReceived(int iChannel, const Message& mMsg)
{
    if (!adapter())
        return;
    (iChannel == 1 ? ui->plainTextEditRs232_1MessageReceived : ui->plainTextEditRs232_2MessageReceived)
        ->appendPlainText(mMsg.m_strPayload);
}

void ConfigureComDeviceTelmCan::slotRs232_1MessageReceived(Message mMsg)
{
    appendReceived(1, mMsg);
}

void ConfigureComDeviceTelmCan::slotRs232_2MessageReceived(Message mMsg)
{
    appendReceived(2, mMsg);
}

void ConfigureComDeviceTelmCan::slotRs232_1ClearClicked()
{
    ui->plainTextEditRs232_1MessageReceived->clear();
}

void ConfigureComDeviceTelmCan::slotRs232_2ClearClicked()
{
    ui->plainTextEditRs232_2MessageReceived->clear();
}

// ---- CAN

// Showing a rate is no choice of the user: the selector's change signal, which sends, stays quiet.
void ConfigureComDeviceTelmCan::selectCanBaudRate(int iBaudRate)
{
    // A rate not in the list selects entry 0. For example, 500 selects entry 4, while 100 selects
    // 0.
    int iEntry = 0;
    switch (iBaudRate) {
    case 125:
        iEntry = 1;
        break;
    case 200:
        iEntry = 2;
        break;
    case 250:
        iEntry = 3;
        break;
    case 500:
        iEntry = 4;
        break;
    case 1000:
        iEntry = 5;
        break;
    default:
        break;
    }
    const QSignalBlocker blocker(ui->comboBoxCanBaudRate);
    ui->comboBoxCanBaudRate->setCurrentIndex(iEntry);
}

void ConfigureComDeviceTelmCan::slotShowCanConfiguration()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotShowCanConfiguration");
    // Shows the adapter's rate and both modes without sending anything back.
    selectCanBaudRate(pAdapter->canGetBaudrate());
    ui->checkBoxCanModeTx->setChecked(pAdapter->canGetTxMode());
    ui->checkBoxCanModeRx->setChecked(pAdapter->canGetRxMode());
}

void ConfigureComDeviceTelmCan::slotCanComboBoxCanBaudRateCurrentIndexChanged(int currentIndex)
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanComboBoxCanBaudRateCurrentIndexChanged")
                       << currentIndex;
    // The rate is taken from the selector's text, not its index; an entry whose text is not a
    // number sends 0.
    pAdapter->FBCan_Init_Set(ushort(ui->comboBoxCanBaudRate->currentText().toUInt()));
    // The configuration is requested again after the set so the selector can show the rate the
    // adapter actually uses.
    pAdapter->FBCan_Init_Get();
}

void ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanCheckBoxCanModesClicked");
    // Both mode flags are sent together from the current checkboxes, then read back.
    pAdapter->FBCan_Modes_Set(ui->checkBoxCanModeTx->isChecked(), ui->checkBoxCanModeRx->isChecked());
    pAdapter->FBCan_Modes_Get();
}

// The payload is whole bytes of hex digits, at most 8 of them; a half byte would leave the adapter a frame
// shorter than its DLC.
void ConfigureComDeviceTelmCan::slotCanSendMessageSendClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotCanSendMessageSendClicked");
    const QString strPayload = ui->lineEditCanSendMessagePayload->text();
    // An odd digit count or any non-hex character is refused. An empty payload passes both tests
    // and is sent with length 0.
    if (strPayload.size() % 2 != 0 || !isHexText(strPayload)) {
        MsgBox::warning(this, QStringLiteral("Send CAN Message"),
                        QStringLiteral("The payload \"%1\" is not an even number of hex digits.").arg(strPayload));
        return;
    }
    // At most 16 digits, that is 8 bytes, are sent; any longer payload is cut without a warning.
    const QString strData = strPayload.left(16);
    // The ID is parsed as hex; text that does not parse gives ID 0.
    const uint uId = uint(ui->lineEditCanSendMessageID->text().toInt(nullptr, 16));
    // The length is the number of bytes. For example, "A1B2C3" sends 3.
    pAdapter->FBCan_Message_Start(ui->checkBoxCanSendMessageExtendend->isChecked(), uId, uchar(strData.size() / 2),
                                  strData);
}

// The database is loaded at the adapter's next connection answer, from the key the dialog writes.
void ConfigureComDeviceTelmCan::slotCanOpenCanDbClicked()
{
    if (!adapter())
        return;
    // The file dialog opens in the project directory and offers only .dbc files.
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open CAN Database File"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("CAN database files (*.dbc)"));
    // Cancelling the dialog leaves the current entry unchanged.
    if (strFile.isEmpty())
        return;
    // The path is stored relative to the project directory, so the entry can still be resolved if
    // the whole project tree moves.
    ui->lineEditCanDb->setText(m_dirProjectPath.relativeFilePath(strFile));
}
