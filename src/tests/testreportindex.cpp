// Walks the test object's tests and events once to build the report's lookup tables.
#include "tests/testreportindex.h"

#include "tests/configitemtestobject.h"
#include "tests/test.h"

#include <charconv>

TestReportIndex::TestReportIndex(const ConfigItemTestObject& to)
{
    const QList<Test*>& lTests = to.m_lTests;
    m_hashIndices.reserve(lTests.size());
    for (int i = 0; i < lTests.size(); ++i) {
        // A test listed twice keeps the index of its first place; null entries get none.
        if (lTests.at(i) && !m_hashIndices.contains(lTests.at(i)))
            m_hashIndices.insert(lTests.at(i), i);
    }
    for (const Test* pTest : lTests) {
        // Only tests with a state above 0 that sit in the visible tree get a section, each once,
        // in list order.
        if (pTest && pTest->m_iState > 0 && isShown(pTest) && !m_hashSections.contains(pTest)) {
            m_hashSections.insert(pTest, true);
            m_lSectionTests.append(pTest);
        }
    }
    // Slot 0 holds the test object's section (index -1 plus one), and slot i+1 that of the test at
    // index i.
    m_lEvents.resize(lTests.size() + 1);
    const QList<DetailedEvent>& lEvents = to.m_lDetailedEvents;
    m_lTimeStamps.reserve(lEvents.size());
    m_strTimeStamps.reserve(lEvents.size() * 8);
    for (int i = 0; i < lEvents.size(); ++i) {
        const DetailedEvent& event = lEvents.at(i);
        // Seconds since the series started, in single precision as the test object measures them.
        const double dSeconds = static_cast<double>(static_cast<float>(event.m_iTimeStamp) / 1000.0f);
        char szSeconds[64];
        const auto result =
            std::to_chars(szSeconds, szSeconds + sizeof(szSeconds), dSeconds, std::chars_format::fixed, 3);
        // All time stamps are kept in one string, each as its start and length.
        const qsizetype iStart = m_strTimeStamps.size();
        if (result.ec == std::errc())
            m_strTimeStamps.append(QLatin1StringView(szSeconds, result.ptr - szSeconds));
        else
            m_strTimeStamps.append(QString::number(dSeconds, 'f', 3));
        m_lTimeStamps.append({iStart, m_strTimeStamps.size() - iStart});
        const Test* pTest = event.m_pTest;
        if (!pTest) {
            m_lEvents[0].append(i);
            continue;
        }
        const int iTest = testIndex(pTest);
        // An event of a test that is not in the list stands in no section.
        if (iTest < 0)
            continue;
        m_lEvents[iTest + 1].append(i);
        const Test* pParent = pTest->m_pParent;
        const int iParent = testIndex(pParent);
        // The event also goes to its parent's section: a test without a parent passes it to slot
        // 0, and a parent not in the list drops it.
        if (!pParent || iParent >= 0)
            m_lEvents[iParent + 1].append(i);
    }
}

const QList<int>& TestReportIndex::sectionEvents(const Test* pTest) const
{
    const int iTest = testIndex(pTest);
    static const QList<int> s_lNone;
    // A null test gives slot 0, and a test not in the list gives an empty list.
    return pTest && iTest < 0 ? s_lNone : m_lEvents.at(iTest + 1);
}

bool TestReportIndex::isShown(const Test* pTest) const
{
    // A visible test under an invisible one has no place in the tree. The walk is bounded, whatever the links.
    for (int iDepth = 0; pTest && iDepth <= m_hashIndices.size(); ++iDepth) {
        if (!pTest->m_bVisible)
            return false;
        pTest = pTest->m_pParent;
    }
    // True only if the walk reached the top with every test visible; a chain longer than the bound
    // counts as not shown.
    return !pTest;
}
