// Requests with the reply envelope against the local material server.
#include "LocalMaterialServer.h"
#include "MainAPI.h"
#include "NetManager.h"

#include <QNetworkReply>
#include <gtest/gtest.h>

#include <optional>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

// Collects what one request reports. The handlers keep a reference to it, so it has to outlive the
// request. Both handlers raise the same counter, so an answer given twice, or to both handlers,
// shows up as more than one call.
struct Outcome {
    std::optional<json> reply;
    std::optional<std::pair<int64_t, QString>> failure;
    int calls = 0;
    bool done() const { return calls > 0; }
};

NetManager::SuccessBlock onSuccess(Outcome& o)
{
    return [&o](const json& r) { o.reply = r; ++o.calls; };
}
NetManager::FailureBlock onFailure(Outcome& o)
{
    return [&o](int64_t code, const QString& msg) { o.failure = std::make_pair(code, msg); ++o.calls; };
}

// The timeout and the server address are static settings that outlive a test, so SetUp gives them
// known values and TearDown puts them back. The server is a member, and since gtest builds a new
// fixture for each test, no test inherits another's server.
class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no request is made against a
        // server that didn't start.
        ASSERT_TRUE(server.start());
        NetManager::setRequestTimeout(15000);
        MainAPI::setServerAddress(server.base());
    }
    void TearDown() override
    {
        NetManager::cancelAllRequest();
        NetManager::setRequestTimeout(15000);
        MainAPI::setServerAddress(QString());
    }
    rwtest::LocalMaterialServer server;
};

} // namespace

// A code of 0 or a missing code leads to the success handler with the entire envelope; code 7
// leads to the failure handler with that code and the decoded message "bad type".
TEST_F(NetManagerTest, EnvelopeCodeDecidesTheHandler)
{
    struct Case { const char* query; bool success; int64_t code; const char* msg; };
    const Case cases[] = {
        {"?code=0", true, 0, ""},
        {"?code=7&msg=bad%20type", false, 7, "bad type"},
        {"?nocode=1", true, 0, ""},  // a missing code counts as success
    };
    for (const Case& c : cases) {
        Outcome o;
        NetManager::postWithURL(server.url(QStringLiteral("/test/envelope") + QLatin1String(c.query)), {},
                                onSuccess(o), onFailure(o));
        ASSERT_TRUE(waitUntil([&] { return o.done(); })) << c.query;
        EXPECT_EQ(o.calls, 1);
        if (c.success) {
            ASSERT_TRUE(o.reply.has_value()) << c.query;
            EXPECT_EQ((*o.reply)["data"], json::array({1, 2}));  // the whole envelope, data included
        } else {
            ASSERT_TRUE(o.failure.has_value()) << c.query;
            EXPECT_EQ(o.failure->first, c.code);
            EXPECT_EQ(o.failure->second, QString::fromLatin1(c.msg));
        }
    }
}

// An array and a scalar are valid JSON but have no envelope, so they must fail like broken text,
// an empty body and an unknown path. The exact code is left open; it just can't be 0, which stands
// for success in the envelope.
TEST_F(NetManagerTest, RepliesThatAreNoEnvelopeFail)
{
    for (const char* path : {"/test/array", "/test/scalar", "/test/notjson", "/test/empty", "/no/such/path"}) {
        Outcome o;
        NetManager::postWithURL(server.url(QString::fromLatin1(path)), {}, onSuccess(o), onFailure(o));
        ASSERT_TRUE(waitUntil([&] { return o.done(); })) << path;
        EXPECT_FALSE(o.reply.has_value()) << path;
        ASSERT_TRUE(o.failure.has_value()) << path;
        EXPECT_NE(o.failure->first, 0) << path;
        // A finished request must have left the task list, or later prefix cancels could hit it.
        EXPECT_TRUE(NetManager::allSessionTask().isEmpty());
    }
}

TEST_F(NetManagerTest, DeadAndSlowServersFail)
{
    // A port that nobody listens on: the server is stopped.
    const QString address = server.url(QStringLiteral("/api/v2/category"));
    // The address is taken while the server is still running and used after it has stopped.
    server.stop();
    Outcome dead;
    NetManager::postWithURL(address, {}, onSuccess(dead), onFailure(dead));
    ASSERT_TRUE(waitUntil([&] { return dead.done(); }));
    ASSERT_TRUE(dead.failure.has_value());
    EXPECT_EQ(dead.failure->first, NetErrorCannotConnect);

    ASSERT_TRUE(server.start());
    // The reply would take 5000 ms, the timeout is 300 ms and the wait below ends after 4000 ms,
    // so the test can pass only if the timeout itself ends the request.
    NetManager::setRequestTimeout(300);
    Outcome slow;
    NetManager::postWithURL(server.url(QStringLiteral("/test/slow?ms=5000")), {}, onSuccess(slow), onFailure(slow));
    ASSERT_TRUE(waitUntil([&] { return slow.done(); }, 4000));
    ASSERT_TRUE(slow.failure.has_value());
    EXPECT_EQ(slow.failure->first, NetErrorTimedOut);
    EXPECT_TRUE(NetManager::allSessionTask().isEmpty());
}

// Requests 1 and 2 share the prefix and differ in n. The cancel has to hit the one posted first
// and leave the other running to its normal reply.
TEST_F(NetManagerTest, CancelByPrefixStopsOnlyTheFirstMatch)
{
    Outcome a, b, c;
    NetManager::postWithURL(server.url(QStringLiteral("/test/slow?ms=600&n=1")), {}, onSuccess(a), onFailure(a));
    NetManager::postWithURL(server.url(QStringLiteral("/test/slow?ms=600&n=2")), {}, onSuccess(b), onFailure(b));
    NetManager::postWithURL(server.url(QStringLiteral("/test/envelope?code=0")), {}, onSuccess(c), onFailure(c));
    // The count is checked before any waiting, so a request must be listed as soon as it is
    // posted.
    EXPECT_EQ(NetManager::allSessionTask().size(), 3);

    // An empty text is a prefix of each URL, so without a special case this call would cancel a
    // request.
    NetManager::cancelRequestWithURL(QString());  // nothing
    EXPECT_EQ(NetManager::allSessionTask().size(), 3);
    NetManager::cancelRequestWithURL(server.url(QStringLiteral("/test/slow")));
    // The cancelled request leaves the list at once, while its failure handler is waited for
    // further down.
    EXPECT_EQ(NetManager::allSessionTask().size(), 2);

    ASSERT_TRUE(waitUntil([&] { return a.done() && b.done() && c.done(); }));
    ASSERT_TRUE(a.failure.has_value());
    // Cancelling isn't silent: the caller still gets its failure handler, with a code that tells
    // it apart from a network error.
    EXPECT_EQ(a.failure->first, NetErrorCancelled);
    EXPECT_TRUE(b.reply.has_value());
    EXPECT_TRUE(c.reply.has_value());

    Outcome d, e;
    NetManager::postWithURL(server.url(QStringLiteral("/test/slow?ms=600")), {}, onSuccess(d), onFailure(d));
    NetManager::postWithURL(server.url(QStringLiteral("/test/envelope")), {}, onSuccess(e), onFailure(e));
    NetManager::cancelAllRequest();
    EXPECT_TRUE(NetManager::allSessionTask().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return d.done() && e.done(); }));
    EXPECT_EQ(d.failure->first, NetErrorCancelled);
    EXPECT_EQ(e.failure->first, NetErrorCancelled);
}

// Methods 2 and 5 are refused without calling either handler, and the task call returns null. A
// caller therefore can't rely on an answer to learn that the method was wrong.
TEST_F(NetManagerTest, UnknownMethodSendsNothing)
{
    Outcome o;
    NetManager::httpWithMethod(2, server.url(QStringLiteral("/test/envelope")), {}, onSuccess(o), onFailure(o));
    EXPECT_EQ(NetManager::dataTaskWithHTTPMethod(5, server.url(QStringLiteral("/x")), {}, nullptr, nullptr), nullptr);
    EXPECT_TRUE(NetManager::allSessionTask().isEmpty());
    // Leaves time for a request sent by mistake to be answered before the counter is read.
    QTest::qWait(200);
    EXPECT_EQ(o.calls, 0);
}

TEST_F(NetManagerTest, AReplyThatSignalsItsEndTwiceIsAnsweredOnce)
{
    // An abort that meets a reply while it ends makes Qt signal the end twice; the handlers (and
    // whatever they free) must run once.
    int answers = 0;
    NetManager::dataTaskWithHTTPMethod(
        NetManager::MethodPOST, server.url(QStringLiteral("/test/envelope?code=0")), {},
        [&](QNetworkReply* reply, const json&) {
            // The signal is raised again from inside the first answer, so the second end arrives
            // while the handler is still running. The check on the first answer keeps a failing
            // guard from recursing without end.
            if (++answers == 1)
                emit reply->finished();
        },
        [&](QNetworkReply* reply, int64_t, const QString&) {
            if (++answers == 1)
                emit reply->finished();
        });
    ASSERT_TRUE(waitUntil([&] { return answers > 0; }));
    // A second answer might also arrive through the event loop, so it gets a moment to show up.
    QTest::qWait(50);
    EXPECT_EQ(answers, 1);
}

TEST_F(NetManagerTest, FieldsAndHeadersReachTheServer)
{
    NetManager::setHeader({{QStringLiteral("X-Client"), QStringLiteral("reelwright")}});
    Outcome o;
    // The name contains characters that form encoding gives a meaning: an unescaped plus would be
    // read as a space, and an ampersand would split the field in two.
    const QVariantMap fields{{QStringLiteral("type"), QStringLiteral("text")},
                             {QStringLiteral("name"), QStringLiteral("a+b & 文字")}};
    NetManager::postWithURL(server.url(QStringLiteral("/test/echo")), fields, onSuccess(o), onFailure(o));
    ASSERT_TRUE(waitUntil([&] { return o.done(); }));
    ASSERT_TRUE(o.reply.has_value());
    const json& data = (*o.reply)["data"];
    EXPECT_EQ(data["fields"]["type"], "text");
    EXPECT_EQ(data["fields"]["name"], "a+b & 文字");
    // The test sets no language itself, so this value must come from the request code.
    EXPECT_EQ(data["accept_language"], "zh-CN");

    // The item request of a category without id carries only type and version.
    EXPECT_EQ(MainAPI::materialParameters(QStringLiteral("text"), QString()),
              (QVariantMap{{QStringLiteral("type"), QStringLiteral("text")},
                           {QStringLiteral("version"), QStringLiteral("2.14.0.0")}}));
    EXPECT_EQ(MainAPI::materialParameters(QStringLiteral("text"), QStringLiteral("301")).value(QStringLiteral("category_id")),
              QStringLiteral("301"));
}

TEST_F(NetManagerTest, WithoutServerAddressRequestsFailAtOnce)
{
    // Undoes the address that SetUp has just set.
    MainAPI::setServerAddress(QString());
    EXPECT_TRUE(MainAPI::serverAddress().isEmpty());
    Outcome o;
    // The failure has to arrive later, from the event loop, so that a caller can finish its own
    // setup before a handler runs.
    MainAPI::backImgAndOpeningContentRequest(MainAPI::materialParameters(QStringLiteral("opening"), QString()),
                                             onSuccess(o), onFailure(o));
    EXPECT_EQ(o.calls, 0);  // never inside the caller's own stack
    ASSERT_TRUE(waitUntil([&] { return o.done(); }, 1000));
    ASSERT_TRUE(o.failure.has_value());
    EXPECT_EQ(o.failure->first, NetErrorNoServer);

    // Addresses without scheme or with a trailing slash are normalised.
    MainAPI::setServerAddress(QStringLiteral("127.0.0.1:9/"));
    // The scheme is added and the trailing slash removed, so joining the path doesn't produce a
    // double slash.
    EXPECT_EQ(MainAPI::urlForPath(QStringLiteral("/api/v2/category")), QStringLiteral("http://127.0.0.1:9/api/v2/category"));
}

// A limit of 0 means no limit. With limit 2 and five entries, the first two stay and the total 5
// is added under kListTotalKey. When nothing is cut the key is missing and listTotal answers 0, so
// 0 means "not cut" rather than "empty".
TEST(NetManagerParse, AListLimitKeepsTheFirstEntriesOfDataAndCountsThem)
{
    struct Case {
        const char* what;
        const char* text;
        qsizetype limit;
        json expected;  // discarded: not JSON
    };
    const json discarded = json(json::value_t::discarded);
    // The fifth entry of the long list has a "data" list of its own, which must not be taken for
    // the outer one: the total stays 5. The list under "other" keeps its three entries although
    // the limit is 1.
    const Case cases[] = {
        {"no limit", R"({"code":0,"data":[1,2,3]})", 0, json{{"code", 0}, {"data", {1, 2, 3}}}},
        {"within the limit", R"({"code":0,"data":[{"a":1},{"b":2}]})", 2, json{{"code", 0}, {"data", {{{"a", 1}}, {{"b", 2}}}}}},
        {"past it: the first kept, the whole counted, the rest of the envelope kept",
         R"({"code":0,"data":[{"a":[1,2]},[3],4,"five",{"data":[6]}],"msg":"ok"})", 2,
         json{{"code", 0}, {"data", {{{"a", {1, 2}}}, {3}}}, {"msg", "ok"}, {NetManager::kListTotalKey, 5}}},
        {"a list elsewhere is not cut", R"({"other":[1,2,3],"data":[]})", 1, json{{"other", {1, 2, 3}}, {"data", json::array()}}},
        {"not JSON", R"({"data":[1,)", 1, discarded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json got = NetManager::parseJson(QByteArray(c.text), c.limit);
        // Broken text has no envelope to compare or count, so this case ends here.
        if (c.expected.is_discarded()) {
            EXPECT_TRUE(got.is_discarded());
            continue;
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(NetManager::listTotal(got), c.expected.value(NetManager::kListTotalKey, 0));
    }
}
