// The DLT object's dialog offscreen: defaults of a new object, what OK writes, the FIBEX choosers with paths
// relative to the project directory, controls that cannot be changed, and Cancel.

#include "modaldialogs.h"
#include "scenefixture.h"

#include "scene/configitemfactory.h"
#include "translation/configitemdltobject.h"
#include "translation/configuredltobject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace {

// Finds a widget by object name and aborts the run when it is missing, so a renamed control fails
// loudly instead of crashing on a null pointer.
template <typename T>
T* field(QWidget* pDialog, const char* pszName)
{
    T* pWidget = pDialog->findChild<T*>(QLatin1String(pszName));
    if (!pWidget)
        qFatal("no widget %s", pszName);
    return pWidget;
}

} // namespace

class TstConfigureDltObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }
    // Each test opens a fresh project with ConfigItem9 holding an empty ItemName, which makes it a
    // new object.
    void init()
    {
        m_fixture.init();
        m_fixture.openProject();
        writeItemGroup(QString());
    }
    // The item is released before the fixture cleans up the scene it was built on.
    void cleanup()
    {
        m_pDlt.reset();
        m_fixture.cleanup();
    }

    void newObjectDefaults()
    {
        ConfigureDltObject* pDialog = dialog();
        QCOMPARE(field<QComboBox>(pDialog, "comboBoxDefaultLogLevel")->currentText(), QStringLiteral("info"));
        QCOMPARE(field<QComboBox>(pDialog, "comboBoxDefaultTraceStatus")->currentText(), QStringLiteral("off"));
        QCOMPARE(field<QComboBox>(pDialog, "comboBoxVerboseMode")->currentText(), QStringLiteral("Verbose Mode"));
        QCOMPARE(field<QComboBox>(pDialog, "comboBoxFibex")->currentText(), QStringLiteral("File"));
        QVERIFY(field<QCheckBox>(pDialog, "checkBoxGetSwVersion")->isChecked());
        QVERIFY(field<QCheckBox>(pDialog, "checkBoxSetLogLevel")->isChecked());
        QVERIFY(field<QCheckBox>(pDialog, "checkBoxUpdateData")->isChecked());
        QVERIFY(!field<QCheckBox>(pDialog, "checkBoxTimingPakets")->isChecked());
        QVERIFY(!field<QCheckBox>(pDialog, "checkBoxSendSerialHeader")->isChecked());
        // These three controls start disabled, as do the reconnect controls checked below.
        QVERIFY(!field<QCheckBox>(pDialog, "checkBoxGetLogInfo")->isEnabled());
        QVERIFY(!field<QCheckBox>(pDialog, "checkBoxAutoReconnect")->isEnabled());
        QVERIFY(!field<QSpinBox>(pDialog, "spinBoxReconnectTimeout")->isEnabled());
        QCOMPARE(field<QSpinBox>(pDialog, "spinBoxReconnectTimeout")->value(), 5);
        QCOMPARE(field<QSpinBox>(pDialog, "spinBoxReconnectTimeout")->minimum(), 1);
        QCOMPARE(field<QLineEdit>(pDialog, "lineEditAliasName")->text(), QStringLiteral("Trace"));
    }

    void okWritesEveryKey()
    {
        ConfigureDltObject* pDialog = dialog();
        field<QLineEdit>(pDialog, "lineEditAliasName")->setText(QStringLiteral("ECU trace"));
        // Combo indices are stored as they are: index 6 comes out as DefaultLogLevel 6.
        field<QComboBox>(pDialog, "comboBoxDefaultLogLevel")->setCurrentIndex(6);
        field<QComboBox>(pDialog, "comboBoxDefaultTraceStatus")->setCurrentIndex(1);
        field<QComboBox>(pDialog, "comboBoxVerboseMode")->setCurrentIndex(0);
        field<QComboBox>(pDialog, "comboBoxFibex")->setCurrentIndex(1);
        field<QCheckBox>(pDialog, "checkBoxTimingPakets")->setChecked(true);
        field<QCheckBox>(pDialog, "checkBoxGetSwVersion")->setChecked(false);
        field<QCheckBox>(pDialog, "checkBoxSendSerialHeader")->setChecked(true);
        field<QLineEdit>(pDialog, "lineEditFibexFile")->setText(QStringLiteral("fibex"));
        QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonOk"), Qt::LeftButton);
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));
        Settings settings(m_fixture.projectFile());
        // The empty ItemName of a new object was filled in as "Dlt1" on OK.
        QCOMPARE(settings.value(QStringLiteral("ConfigItem9/ItemName")).toString(), QStringLiteral("Dlt1"));
        QCOMPARE(settings.value(QStringLiteral("ConfigItem9/Title")).toString(), QStringLiteral("ECU trace"));
        settings.beginGroup(QStringLiteral("Dlt1"));
        const QVariantMap expected{{QStringLiteral("DefaultLogLevel"), 6},     {QStringLiteral("DefaultTraceStatus"), 1},
                                   {QStringLiteral("VerboseMode"), 0},         {QStringLiteral("TimingPakets"), true},
                                   {QStringLiteral("GetLogInfo"), false},      {QStringLiteral("GetSwVersion"), false},
                                   {QStringLiteral("SetLogLevel"), true},      {QStringLiteral("UpdateData"), true},
                                   {QStringLiteral("SendSerialHeader"), true}, {QStringLiteral("SyncToSerialHeader"), false},
                                   {QStringLiteral("AutoReconnect"), false},   {QStringLiteral("AutoReconnectTimeout"), 5},
                                   {QStringLiteral("FibexFile"), QStringLiteral("fibex")},
                                   {QStringLiteral("FibexMode"), 1}};
        // The base object adds its "Active" to the group.
        QStringList lKeys = settings.childKeys();
        lKeys.removeOne(QStringLiteral("Active"));
        // Comparing whole lists proves that no key beyond "Active" and the expected fourteen was
        // written.
        QCOMPARE(lKeys, QStringList(expected.keys()));
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(settings.value(it.key()).toString(), it.value().toString());
        settings.endGroup();
        // The object took the values.
        auto* pDlt = qobject_cast<ConfigItemDltObject*>(m_pDlt.get());
        // OK also updates the live object, not just the file.
        QCOMPARE(pDlt->m_iDefaultLogLevel, 6);
        QVERIFY(pDlt->m_bSendSerialHeader);
        QCOMPARE(pDlt->m_strItemName, QStringLiteral("Dlt1"));
    }

    void fileChooserStoresRelativePath_data()
    {
        QTest::addColumn<QString>("strRelative");
        // One file below the project directory, and one beside it that needs a ".." in its
        // relative path.
        QTest::newRow("below") << QStringLiteral("fibex/nv.xml");
        QTest::newRow("outside") << QStringLiteral("../outside/nv.xml");
    }

    void fileChooserStoresRelativePath()
    {
        QFETCH(QString, strRelative);
        const QDir dirProject(m_fixture.m_pDir->path());
        // cleanPath removes the "..", so the file is created at its real location.
        const QString strFile = QDir::cleanPath(dirProject.absoluteFilePath(strRelative));
        QVERIFY(QDir().mkpath(QFileInfo(strFile).absolutePath()));
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<x/>");
        file.close();
        ConfigureDltObject* pDialog = dialog();
        field<QComboBox>(pDialog, "comboBoxFibex")->setCurrentIndex(0);
        // The answer is set before the click because the chooser runs modally within it.
        answerFileDialog(strFile);
        QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonChooseFileName"), Qt::LeftButton);
        QCOMPARE(field<QLineEdit>(pDialog, "lineEditFibexFile")->text(), strRelative);
        // The outside directory lies beyond the fixture's directory, so its cleanup would not
        // remove it.
        if (strRelative.startsWith(QLatin1String(".."))) {
            QDir(QFileInfo(strFile).absolutePath()).removeRecursively();
        }
        // A cancelled chooser leaves the field alone.
        answerFileDialog(QString());
        QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonChooseFileName"), Qt::LeftButton);
        QCOMPARE(field<QLineEdit>(pDialog, "lineEditFibexFile")->text(), strRelative);
    }

    void directoryChooser()
    {
        const QString strDir = m_fixture.m_pDir->filePath(QStringLiteral("descriptions"));
        QVERIFY(QDir().mkpath(strDir));
        ConfigureDltObject* pDialog = dialog();
        // Index 1 switches the chooser to directories, which the handler below checks through
        // fileMode.
        field<QComboBox>(pDialog, "comboBoxFibex")->setCurrentIndex(1);
        bool bDirectoryMode = false;
        // Points the chooser at the directory, fills the name field when that widget exists, and
        // accepts by invoking the slot.
        answerNextModal<QFileDialog>([strDir, &bDirectoryMode](QFileDialog* pChooser) {
            bDirectoryMode = pChooser->fileMode() == QFileDialog::Directory;
            pChooser->setDirectory(strDir);
            auto* pNameEdit = pChooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (pNameEdit)
                pNameEdit->setText(strDir);
            QMetaObject::invokeMethod(pChooser, "accept");
        });
        QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonChooseFileName"), Qt::LeftButton);
        QVERIFY(bDirectoryMode);
        // The chosen directory is stored relative to the project directory.
        QCOMPARE(field<QLineEdit>(pDialog, "lineEditFibexFile")->text(), QStringLiteral("descriptions"));
    }

    // The file holds true and 9 for controls the user cannot change; OK must write those values
    // back rather than the defaults.
    void disabledControlsWriteBackWhatTheFileHeld()
    {
        writeItemGroup(QStringLiteral("Dlt7"));
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("Dlt7/GetLogInfo"), true);
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("Dlt7/AutoReconnect"), true);
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("Dlt7/AutoReconnectTimeout"), 9);
        ConfigureDltObject* pDialog = dialog();
        QVERIFY(field<QCheckBox>(pDialog, "checkBoxGetLogInfo")->isChecked());
        QCOMPARE(field<QSpinBox>(pDialog, "spinBoxReconnectTimeout")->value(), 9);
        QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonOk"), Qt::LeftButton);
        Settings settings(m_fixture.projectFile());
        QCOMPARE(settings.value(QStringLiteral("Dlt7/GetLogInfo")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Dlt7/AutoReconnect")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Dlt7/AutoReconnectTimeout")).toInt(), 9);
        // An existing ItemName is kept rather than replaced.
        QCOMPARE(settings.value(QStringLiteral("ConfigItem9/ItemName")).toString(), QStringLiteral("Dlt7"));
    }

    void cancelDiscards_data()
    {
        QTest::addColumn<int>("iWay");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close") << 2;
    }

    void cancelDiscards()
    {
        // Three ways to leave without accepting: the Cancel button, the Escape key, and closing
        // the window.
        QFETCH(int, iWay);
        writeItemGroup(QStringLiteral("Dlt1"));
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("Dlt1/DefaultLogLevel"), 2);
        ConfigureDltObject* pDialog = dialog();
        field<QComboBox>(pDialog, "comboBoxDefaultLogLevel")->setCurrentIndex(6);
        field<QLineEdit>(pDialog, "lineEditFibexFile")->setText(QStringLiteral("cancelled.xml"));
        if (iWay == 0)
            QTest::mouseClick(field<QPushButton>(pDialog, "pushButtonCancel"), Qt::LeftButton);
        else if (iWay == 1)
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            pDialog->close();
        QVERIFY(pDialog->result() != QDialog::Accepted);
        // After leaving, the controls show the file's values again, so the cancelled edits are
        // gone.
        QCOMPARE(field<QComboBox>(pDialog, "comboBoxDefaultLogLevel")->currentIndex(), 2);
        QCOMPARE(field<QLineEdit>(pDialog, "lineEditFibexFile")->text(), QString());
        // A later save of the object stores no cancelled value.
        m_pDlt->writeSettings();
        Settings settings(m_fixture.projectFile());
        QCOMPARE(settings.value(QStringLiteral("Dlt1/DefaultLogLevel")).toInt(), 2);
        QVERIFY(!settings.contains(QStringLiteral("Dlt1/FibexFile")));
    }

    void lookOfTheDialog()
    {
        ConfigureDltObject* pDialog = dialog();
        QCOMPARE(pDialog->size(), QSize(520, 473));
        // A screenshot is saved only when this variable names a directory; otherwise the size
        // check alone runs.
        const QString strShot = qEnvironmentVariable("VORANTIS_SHOT_DIR");
        if (!strShot.isEmpty())
            QVERIFY(pDialog->grab().save(strShot + QStringLiteral("/configuredltobject.png")));
    }

private:
    // An empty name makes the item a new object; other names point it at an existing group.
    void writeItemGroup(const QString& strItemName)
    {
        Settings settings(m_fixture.projectFile());
        settings.setValue(QStringLiteral("ConfigItem9/Title"), QStringLiteral("Trace"));
        settings.setValue(QStringLiteral("ConfigItem9/ItemType"), QStringLiteral("DltObject"));
        settings.setValue(QStringLiteral("ConfigItem9/ItemName"), strItemName);
    }

    // Each call builds a new item through the factory, replacing the previous one, then opens its
    // dialog. slotConfigure returns without blocking, since the tests drive the dialog afterwards.
    // Returns null when the factory did not build a ConfigItemDltObject.
    ConfigureDltObject* dialog()
    {
        m_pDlt.reset(ConfigItemFactory::construct(QStringLiteral("DltObject"), m_fixture.viewer()->m_pConfigScene,
                                                  &m_lItems, m_fixture.projectFile(), QStringLiteral("ConfigItem9")));
        auto* pDlt = qobject_cast<ConfigItemDltObject*>(m_pDlt.get());
        if (!pDlt)
            return nullptr;
        pDlt->slotConfigure();
        return pDlt->m_pConfigureDltObject;
    }

    SceneFixture m_fixture;
    std::unique_ptr<ConfigItem> m_pDlt;
    // The item list handed to the factory, kept for the whole test.
    QList<ConfigItem*> m_lItems;
};

QTEST_MAIN(TstConfigureDltObject)
#include "tst_configuredltobject.moc"
