// The editor object on the scene: rewrites the text of messages with regular-expression replacements
// and passes them on.
#pragma once

#include "scene/configitem.h"
#include "viewers/messageexpression.h"

#include <QList>
#include <QStringList>

// The editor on the scene: rewrites the text of every message with an ordered list of regular-expression
// replacements and sends it on, changed or not. Responses go back unchanged; commands stop here. To the
// meta-object system it is a ConfigItem.
class ConfigItemEditorObject : public ConfigItem
{
public:
    ConfigItemEditorObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                           const QString& strSettingsKey);
    ~ConfigItemEditorObject() override;

    void restoreDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;

    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;

    // The pairs in the order of their numbers, each expression with the replacement of its own number; rows
    // without a partner and invalid expressions are left out when read.
    QList<MessageExpression> m_lExpressions;
    QStringList m_lReplacements;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void readObjectGroup();
};
