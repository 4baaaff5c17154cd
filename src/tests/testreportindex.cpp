#include "tests/testreportindex.h"

#include "tests/configitemtestobject.h"
#include "tests/test.h"

TestReportIndex::TestReportIndex(const ConfigItemTestObject& to)
{
    const QList<Test*>& lTests = to.m_lTests;
    m_hashIndices.reserve(lTests.size());
    for (int i = 0; i < lTests.size(); ++i) {
        if (lTests.at(i) && !m_hashIndices.contains(lTests.at(i)))
            m_hashIndices.insert(lTests.at(i), i);
    }
    for (const Test* pTest : lTests) {
        if (pTest && pTest->m_iState > 0 && isShown(pTest) && !m_hashSections.contains(pTest)) {
            m_hashSections.insert(pTest, true);
            m_lSectionTests.append(pTest);
        }
    }
    const QList<DetailedEvent>& lEvents = to.m_lDetailedEvents;
    m_lTimeStamps.reserve(lEvents.size());
    for (int i = 0; i < lEvents.size(); ++i) {
        const DetailedEvent& event = lEvents.at(i);
        // Seconds since the series started, in single precision as the test object measures them.
        m_lTimeStamps.append(
            QString::number(static_cast<double>(static_cast<float>(event.m_iTimeStamp) / 1000.0f), 'f', 3));
        const Test* pTest = event.m_pTest;
        if (!pTest) {
            m_hashEvents[nullptr].append(i);
        } else if (m_hashIndices.contains(pTest)) {
            m_hashEvents[pTest].append(i);
            const Test* pParent = pTest->m_pParent;
            if (!pParent || m_hashIndices.contains(pParent))
                m_hashEvents[pParent].append(i);
        }
    }
}

bool TestReportIndex::isShown(const Test* pTest) const
{
    // A visible test under an invisible one has no place in the tree. The walk is bounded, whatever the links.
    for (int iDepth = 0; pTest && iDepth <= m_hashIndices.size(); ++iDepth) {
        if (!pTest->m_bVisible)
            return false;
        pTest = pTest->m_pParent;
    }
    return !pTest;
}
