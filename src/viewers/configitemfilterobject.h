// The filter object on the scene: lets messages through or drops them by regular expressions from the
// project file and from scripts.
#pragma once

#include "scene/configitem.h"
#include "viewers/messageexpression.h"

#include <QList>
#include <QMutex>

#include <memory>

// The filter on the scene: lets a message on to its targets or drops it, by regular expressions searched in the
// message's text and metadata. The expressions come from the project file and, at run time, from scripts through
// the list slots below. Responses go back unchanged; commands stop here.
//
// The script list may be changed from a simulation's worker thread: the list slots run in the caller's thread
// under m_mutexInternal, which guards that list and nothing else, so get and length answer at once without a
// trip through the GUI thread. A published list is never changed: the slots put a new one in its place, and a
// message takes a reference to the current one under the lock and searches it outside.
class ConfigItemFilterObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemFilterObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                           const QString& strSettingsKey);
    ~ConfigItemFilterObject() override;

    void restoreDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;

    bool m_bModePassThrough = true; // true: matching messages pass; false: they are dropped
    bool m_bModeWireAnd = false;    // true: all expressions must match; false: one is enough
    QList<MessageExpression> m_lExpressions; // from the project file; GUI thread only

public Q_SLOTS:
    // The script's list; callable from any thread.
    void append(QString expression);
    void clear();
    QString get(int index);
    void remove(int index);
    int length();

    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;
    // The script's expressions last until the project stops; a script may also drop them by this name.
    void stopDevice() override;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    // Whether a message with this text and metadata goes on.
    bool passes(const QString& strText, const QString& strMetadata) const;
    void readObjectGroup();
    using ExpressionList = QList<MessageExpression>;
    std::shared_ptr<const ExpressionList> internalExpressions() const;

    mutable QMutex m_mutexInternal;
    // From scripts; never null; the pointer is guarded by m_mutexInternal, the list it points to never changes.
    std::shared_ptr<const ExpressionList> m_pInternalExpressions = std::make_shared<const ExpressionList>();
};
