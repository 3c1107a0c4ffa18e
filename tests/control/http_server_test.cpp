#include "control/http_server.h"

#include "http_client.h"
#include "qstring_printer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace korvanteslin;
using namespace korvanteslin::test;

namespace {

const char kJsonPost[] = "POST /load HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n";

// A server whose handler notes every request and, unless told to keep it,
// answers at once with the request's body.
struct ServerTest : testing::Test {
    std::vector<HttpRequest> requests;
    std::vector<HttpResponder> kept;
    bool keep = false;
    HttpServer server{[this](const HttpRequest& request, HttpResponder responder) {
        requests.push_back(request);
        if (keep)
            kept.push_back(responder);
        else
            responder.reply(200, request.body.isEmpty() ? QByteArray("{}") : request.body);
    }};
    std::uint16_t port = std::get<std::uint16_t>(server.listen(QStringLiteral("127.0.0.1"), 0));
};

} // namespace

TEST_F(ServerTest, HandsTheRequestOverOrRefusesItUnread)
{
    struct Row {
        QByteArray request;
        int status;
        const char* method; // null: the handler never sees it
        const char* path;
        QMap<QString, QString> query;
        QByteArray body;
    };
    const QByteArray atLimit(qsizetype(HttpServer::kMaxBody), 'x');
    QByteArray chunkedOver = QByteArray(kJsonPost) + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 17; ++i)
        chunkedOver += "1000\r\n" + QByteArray(0x1000, 'y') + "\r\n";
    chunkedOver += "0\r\n\r\n";
    const Row rows[] = {
        {get("/state"), 200, "GET", "/state", {}, {}},
        {get("/frames?after=1&after=2&x=%C3%A9%20y&flag"), 200, "GET", "/frames",
            {{"after", "2"}, {"x", QStringLiteral("\u00e9 y")}, {"flag", ""}}, {}},
        // An escape for NUL is not decoded: the path must not read as "/state".
        {get("/state%00"), 200, "GET", "/state%00", {}, {}},
        {post("/load", R"({"load": "weight1"})"), 200, "POST", "/load", {}, R"({"load": "weight1"})"},
        {QByteArray(kJsonPost) + "Transfer-Encoding: chunked\r\n\r\n6\r\n{\"weig\r\n10\r\nht1\": \"12.5\"}   \r\n0\r\n\r\n", 200,
            "POST", "/load", {}, R"({"weight1": "12.5"}   )"},
        {"DELETE /state HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n\r\n", 200, "DELETE", "/state", {}, {}},
        {post("/load", atLimit), 200, "POST", "/load", {}, atLimit},
        // Only the head is sent: the answer comes without waiting for the body.
        {QByteArray(kJsonPost) + "Content-Length: 65537\r\n\r\n", 413, nullptr, {}, {}, {}},
        {QByteArray(kJsonPost) + "Content-Length: 99999999999\r\n\r\n", 413, nullptr, {}, {}, {}},
        {chunkedOver, 413, nullptr, {}, {}, {}},
        // The head alone decides: a page's request is refused before its body comes.
        {QByteArray(kJsonPost) + "Origin: http://evil.example\r\nContent-Length: 10\r\n\r\n", 403, nullptr, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request.left(80).toStdString());
        requests.clear();
        const Response response = serveWhile([&] { return Connection(port).exchange(row.request); });
        EXPECT_EQ(response.status, row.status);
        EXPECT_TRUE(response.head.contains("Content-Type: application/json")) << response.head.toStdString();
        if (row.status == 413) {
            EXPECT_EQ(response.body, R"({"error":"the body is larger than 65536 bytes"})");
        }
        ASSERT_EQ(requests.size(), row.method ? 1u : 0u);
        if (row.method) {
            EXPECT_EQ(response.body, row.body.isEmpty() ? QByteArray("{}") : row.body);
            EXPECT_EQ(requests[0].method, QLatin1String(row.method));
            EXPECT_EQ(requests[0].path, QLatin1String(row.path));
            EXPECT_EQ(requests[0].query, row.query);
            EXPECT_EQ(requests[0].body, row.body);
        }
    }

    // The server's own refusals speak the interface language it is given.
    server.setLanguage([] { return Language::Russian; });
    const Response refused = serveWhile([&] { return Connection(port).exchange(QByteArray(kJsonPost) + "Content-Length: 65537\r\n\r\n"); });
    EXPECT_EQ(QString::fromUtf8(refused.body), QStringLiteral(R"({"error":"тело запроса больше 65536 байт"})"));
}

// With a token the server answers whoever carries it, by any name, and
// tells the others how to authenticate; a probe's GET /health passes.
TEST_F(ServerTest, WithATokenTheRequestCarriesItOrGetsA401)
{
    server.setToken("Xy7-0123456789abcdef");
    const auto ask = [&](const QByteArray& path, const QByteArray& authorization) {
        requests.clear();
        return serveWhile([&] {
            return Connection(port).exchange("GET " + path + " HTTP/1.1\r\nHost: scale-2.lab:8451\r\n" + authorization + "\r\n");
        });
    };
    const Response refused = ask("/state", "");
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.head.contains("WWW-Authenticate: Bearer")) << refused.head.toStdString();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(ask("/state", "Authorization: Bearer Xy7-0123456789abcdef\r\n").status, 200);
    EXPECT_EQ(ask("/health", "").status, 200);
    EXPECT_EQ(requests.size(), 1u);
}

// A kept reply goes out when given, and the first one counts; one never
// given is a 500; a client that hangs up while it waits is noticed and its
// wait ended; the server ends with one still waiting.
TEST_F(ServerTest, KeptRepliesGoOutWhenGivenOrAsA500WhenForgotten)
{
    keep = true;
    Response given, forgotten;
    std::atomic<int> answered = 0;
    std::thread first([&] { given = Connection(port).exchange(get("/given")), ++answered; });
    std::thread second([&] { forgotten = Connection(port).exchange(get("/forgotten")), ++answered; });
    serveWhile([&] { return Connection(port).send(get("/gone")), 0; });
    Connection stays(port);
    stays.send(get("/stays"));
    ASSERT_TRUE(serveUntil([&] { return kept.size() == 4; }));
    const auto find = [&](const char* path) {
        return std::find_if(requests.begin(), requests.end(), [&](auto& r) { return r.path == QLatin1String(path); })
            - requests.begin();
    };
    keep = false; // meanwhile the server goes on serving others
    EXPECT_EQ(serveWhile([&] { return Connection(port).exchange(get("/state")).status; }), 200);
    EXPECT_TRUE(serveUntil([&] { return kept[find("/gone")].replied(); }));
    kept[find("/given")].reply(200, R"({"frames": []})");
    kept[find("/given")].reply(500, "{}");
    kept.erase(kept.begin() + find("/forgotten"));
    serveUntil([&] { return answered == 2; });
    first.join();
    second.join();
    EXPECT_EQ(given.status, 200);
    EXPECT_EQ(given.body, R"({"frames": []})");
    EXPECT_EQ(forgotten.status, 500);
    EXPECT_EQ(forgotten.body, R"({"error": "the request was left unanswered"})");
}

// Many in a row on one connection, and on new ones: each reply leaves in the
// pass that handled its request, not after a timer. A reply to HEAD is the
// head of GET's alone: a body after it would stand before the next reply.
TEST_F(ServerTest, ManyRequestsInARowOnOneConnectionAndOnNewOnes)
{
    const auto [passed, slowest] = serveWhile([&] {
        Connection connection(port);
        int ok = 0;
        qint64 slowestUs = 0;
        for (int i = 0; i < 300; ++i) {
            const QByteArray body = QByteArray::number(i);
            QElapsedTimer roundTrip;
            roundTrip.start();
            const Response head = connection.exchange(QByteArray("HEAD /state HTTP/1.1\r\nHost: ") + kHost + "\r\n\r\n");
            const Response response = connection.exchange(post("/load", body));
            slowestUs = std::max(slowestUs, roundTrip.nsecsElapsed() / 2000);
            ok += head.status == 200 && head.head.contains("Content-Length: 2") && response.body == body;
        }
        for (int i = 0; i < 100; ++i)
            ok += Connection(port).exchange(get("/state")).status == 200;
        return std::pair{ok, slowestUs};
    });
    EXPECT_EQ(passed, 400);
    EXPECT_LT(slowest, 200'000);
    EXPECT_EQ(requests.size(), 700u);
}

// At its limit the server leaves newcomers in the kernel's queue; it takes
// them in as soon as enough clients have gone, however they went.
TEST(HttpServer, AcceptsAgainOnceBelowItsConnectionLimit)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlimit few{256 + 32, saved.rlim_max}; // 32 connections at most
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    HttpServer server([](const HttpRequest&, HttpResponder responder) { responder.reply(200, "{}"); });
    const auto listening = server.listen(QStringLiteral("127.0.0.1"), 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const auto port = std::get<std::uint16_t>(listening);
    serveWhile([&] {
        for (int i = 0; i < 100; ++i)
            Connection(port).send("GET /sta");
        return 0;
    });
    EXPECT_EQ(serveWhile([&] { return Connection(port).exchange(get("/state")).status; }), 200);
}

// A client may send its request and then its end of the stream, and read the
// reply at leisure: a reply larger than the kernel holds is still sent whole.
TEST(HttpServer, AClientThatHalfClosesGetsItsWholeReply)
{
    const QByteArray big(4 * 1024 * 1024, 'x');
    HttpServer server([&](const HttpRequest&, HttpResponder responder) { responder.reply(200, big); });
    const auto port = std::get<std::uint16_t>(server.listen(QStringLiteral("127.0.0.1"), 0));
    const Response response = serveWhile([&] {
        Connection connection(port);
        connection.send(get("/state"));
        connection.finishSending();
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the server looks for gone clients meanwhile
        return connection.receive();
    });
    EXPECT_EQ(response.body.size(), big.size());
}

TEST_F(ServerTest, ListensOnLoopbackAndSaysWhyNot)
{
    HttpServer second([](const HttpRequest&, HttpResponder) {});
    const auto taken = second.listen(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(std::get<ShellMessage>(taken),
        failureAt(MessageId::ControlCannotListen, "127.0.0.1:" + std::to_string(port), EADDRINUSE));
    // Once listening, a second listen is refused and the first keeps serving.
    EXPECT_TRUE(std::holds_alternative<ShellMessage>(server.listen(QStringLiteral("127.0.0.1"), 0)));
    EXPECT_EQ(serveWhile([&] { return Connection(port).exchange(get("/")).status; }), 200);

    const auto onIpv6 = second.listen(QStringLiteral("::1"), 0);
    if (auto* refusal = std::get_if<ShellMessage>(&onIpv6))
        EXPECT_EQ(refusal->path, "[::1]:0");
    else
        EXPECT_NE(std::get<std::uint16_t>(onIpv6), 0);
}
