/*
 * Runs tables of inputs through three string decisions: which port a member's reported URL leads
 * to, what form a host takes inside a URL, and whether an address may be opened as a web page. The
 * loops use EXPECT and print the input, so one failing row names itself and the rest still run.
 */
#include "tree/cluster/patroni/address.h"

#include "ui/url_opener.h"

#include <gtest/gtest.h>

namespace velk::tree::cluster::patroni {
namespace {

TEST(PatroniAddress, ApiPortFromTheReportedUrl) {
    struct Case {
        const char* url;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"http://h:8010/patroni", 8010},
        {"http://h", 80},
        {"h", 8009},
        {"h:8008", 8009},  // "h" reads as an unknown scheme
        {"https://h/patroni", 443},
        {"HTTPS://h", 443},
        {"ftp://h", 21},
        {"sftp://h", 22},
        {"s3://bucket", 443},
        {"gopher://h:70", 70},  // an explicit port holds whatever the scheme
        {"gopher://h", 8009},
        {"http://user:pw@h:8011/x", 8011},
        {"http://[::1]:8012/", 8012},
        {"http://[::1]/", 80},
        {"http://h:/x", 80},
        {"http://h:70000/", 8009},
        {"http://h:80x/", 8009},
        {"http://h:8010?a=b:1", 8010},
        {"", 8009},
        {":8008", 8009},
        {"1http://h:8010", 8009},
    };
    for (const Case& c : cases) EXPECT_EQ(api_port(c.url), c.port) << c.url;
}

TEST(PatroniAddress, OnlyPlainHostsGoIntoAUrl) {
    struct Case {
        const char* host;
        std::optional<std::string> url_form;
    };
    // A bare IPv6 address gains brackets and a bracketed one keeps them.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"db-1.example_net", "db-1.example_net"},
        {"::1", "[::1]"},
        {"[fe80::1]", "[fe80::1]"},
        {"", std::nullopt},
        {"evil.com/x?", std::nullopt},
        {"a@b", std::nullopt},
        {"h:8008", std::nullopt},
        {"h#", std::nullopt},
        {"h x", std::nullopt},
        {"[::1]/x]", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(url_host(c.host), c.url_form) << c.host;
}

TEST(PatroniAddress, OnlyWebAddressesOpen) {
    EXPECT_TRUE(ui::is_web_url("http://h:8008/patroni"));
    EXPECT_TRUE(ui::is_web_url("HTTPS://h"));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-x http://h", "h:8008", "http://h x",
                            "http://h\n", "httpx://h", ""})
        EXPECT_FALSE(ui::is_web_url(url)) << url;
}

}  // namespace
}  // namespace velk::tree::cluster::patroni
