// The settings window of a communication object: which kind of device it uses, how received data is framed
// and sent, and a page with that device kind's own settings.
#pragma once

#include "scene/configuredialog.h"

#include <QString>

class ConfigItem;
class ConfigureComDevicePage;

namespace Ui {
class ConfigureComDeviceClass;
}

// The configuration dialog of a communication object: device type, title ("alias name"), framing of what is
// received and sent, open mode, and a page of the device type's own settings in the scroll area. Values pass
// between dialog, object and device only through the project file; OK writes it and makes the object and the
// dialog read it again; Cancel, Escape and the close button go back to what the file holds.
class ConfigureComDevice : public ConfigureDialog
{
    Q_OBJECT

public:
    ConfigureComDevice(QObject* pReceiver, const QString& strSettingsFile, const QString& strSettingsKey,
                       ConfigItem* pOwner);
    ~ConfigureComDevice() override;

    void readSettings() override;
    // Non-empty arguments replace the project file and the item key first.
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    void setFileName(const QString& strSettingsFile) override;
    void setName(const QString& strName) override;
    // Cancel, Escape and the close button: the stored type's page is built afresh from the file.
    void reject() override;

    ConfigureComDevicePage* getDevicePage() const;
    // A null page is ignored.
    void setDevicePage(ConfigureComDevicePage* pPage);
    QString getDeviceType() const;

    // The send delimiter as stored: "\r", "\n" and "\x" with four hex digits become the characters they name.
    static QString sendDelimiterStored(const QString& strTyped);
    // The stored send delimiter as shown: carriage returns and line feeds as "\r" and "\n".
    static QString sendDelimiterShown(const QString& strStored);
    // The frame bytes of byte stuffing, typed as "02,03" or "0203", in their stored form "0203"; an empty
    // text when the typed one is neither.
    static QString frameBytesStored(const QString& strTyped);

    bool m_bBinaryModeBackup = false;
    QObject* m_pReceiver = nullptr; // not owned
    Ui::ConfigureComDeviceClass* ui;

public Q_SLOTS:
    void slotChangeDeviceType(const QString& strDeviceType);
    void slotChangeDeviceType(int iDeviceType);
    void slotOk();
    void slotCancel();
    void modeChanged(bool bChecked);

private:
    // The send-delimiter field holds the frame bytes of byte stuffing, and the user can see it.
    bool editsFrameBytes() const;
    void setFramingWidgetsVisible(bool bVisible);
    void fitPage(ConfigureComDevicePage* pPage);
    ConfigureComDevicePage* createPage(int iDeviceType);
};
