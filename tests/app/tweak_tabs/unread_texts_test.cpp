#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"

#include <gtest/gtest.h>
#include <QLabel>

// Every tab that lists what Windows holds says why a listing is missing. Under Linux PowerShell never
// starts: the tab says so and offers no "Réessayez", which could only fail the same way. A reading
// Windows ran and failed may succeed next time, and only that one offers "Actualiser" again.
namespace vantrel::testing {
namespace unread_texts_test {

struct UnreadTab {
    const char* name;
    int tab;
    const char* label;   // the object name of the text that says why
    const char* what;    // how that text begins
    const char* needle;  // a text of the tab's own reading script
};

class UnreadTexts : public TweakTabsTest, public ::testing::WithParamInterface<UnreadTab> {
protected:
    QString shownText() {
        openWithoutWarmUp();
        show(GetParam().tab);
        switch (GetParam().tab) {
            case kNetworkTab:
                await(network()._loadNetwork());
                break;
            case kPerformanceTab:
                await(performance()._loadPerformance());
                break;
            case kStartupTab:
                await(settings()._loadStartupEntries());
                break;
            case kServicesTab:
                await(settings()._loadFeatures());
                break;
            default:
                ADD_FAILURE() << "no load for tab " << GetParam().tab;
        }
        settle();
        auto* label = screen->findChild<QLabel*>(QLatin1String(GetParam().label));
        return label ? label->text()
                     : QStringLiteral("(no text named %1)").arg(QLatin1String(GetParam().label));
    }
};

TEST_P(UnreadTexts, PowerShellThatCannotStartIsSaidWithoutARetry) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(shownText(),
              QString::fromUtf8(GetParam().what) +
                  QStringLiteral(" : PowerShell n'a pas pu être lancé (le programme est introuvable)."));
}

TEST_P(UnreadTexts, AReadingWindowsFailedOffersTheRetry) {
    if (GetParam().tab == kServicesTab) GTEST_SKIP() << "a failed service reading marks each row unread";
    fake.onScript(QLatin1String(GetParam().needle), "", 1);
    const QString text = shownText();
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8(GetParam().what) + QStringLiteral(" : la lecture a échoué")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(". Réessayez avec «\u00A0Actualiser\u00A0».")))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, UnreadTexts,
    ::testing::Values(UnreadTab{"network", kNetworkTab, "networkInfoUnreadable",
                                "Impossible de lire les informations réseau", "Get-NetIPConfiguration"},
                      UnreadTab{"performance", kPerformanceTab, "topProcessesUnreadable",
                                "Impossible de lire les processus", "WorkingSet64 -Descending"},
                      UnreadTab{"startup", kStartupTab, "startupUnreadable",
                                "Impossible de lire les programmes de démarrage", "Get-VantrelEnabled"},
                      UnreadTab{"services", kServicesTab, "servicesEmpty",
                                "Impossible de lire l'état des services Windows", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace unread_texts_test
}  // namespace vantrel::testing
