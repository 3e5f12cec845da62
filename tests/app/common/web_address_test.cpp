// The one check for an address handed to the desktop's "open".
#include "app/common/web_address.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace web_address_test {

// One address and whether it may be opened. The parsing mode is part of the case because the same
// text can pass in one mode and fail in the other.
struct AddressCase {
    const char* name;
    QString text;
    QUrl::ParsingMode mode;
    bool accepted;
};

class WebAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddress, OnlyHttpOrHttpsWithAHost) {
    const std::optional<QUrl> url = webAddress(GetParam().text, GetParam().mode);
    EXPECT_EQ(url.has_value(), GetParam().accepted);
    // A refused text gives no URL at all, so the host is only read on acceptance.
    if (url) {
        EXPECT_FALSE(url->host().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WebAddress,
    ::testing::Values(
        AddressCase{"Http", QStringLiteral("http://vantrel.fr/a?b=c"), QUrl::TolerantMode, true},
        AddressCase{"Https", QStringLiteral("https://vantrel.fr"), QUrl::StrictMode, true},
        AddressCase{"UpperCaseScheme", QStringLiteral("HTTPS://Vantrel.fr/x"), QUrl::TolerantMode, true},
        AddressCase{"PipeTolerated", QStringLiteral("https://a.fr/?q=a|b"), QUrl::TolerantMode, true},
        AddressCase{"PipeRefusedWhenStrict", QStringLiteral("https://a.fr/?q=a|b"), QUrl::StrictMode, false},
        AddressCase{"NoHost", QStringLiteral("https:///chemin"), QUrl::TolerantMode, false},
        AddressCase{"PortOnly", QStringLiteral("http://:80"), QUrl::TolerantMode, false},
        AddressCase{"File", QStringLiteral("file:///C:/Windows/System32/calc.exe"), QUrl::TolerantMode,
                    false},
        AddressCase{"FileWithHost", QStringLiteral("file://serveur/partage"), QUrl::TolerantMode, false},
        AddressCase{"Javascript", QStringLiteral("javascript:alert(1)"), QUrl::TolerantMode, false},
        AddressCase{"CustomScheme", QStringLiteral("steam://run/730"), QUrl::TolerantMode, false},
        AddressCase{"Relative", QStringLiteral("/speedtest.html"), QUrl::TolerantMode, false},
        AddressCase{"BareHost", QStringLiteral("www.vantrel.fr"), QUrl::TolerantMode, false},
        AddressCase{"Empty", QString(), QUrl::TolerantMode, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace web_address_test
}  // namespace vantrel::testing
