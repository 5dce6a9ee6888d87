/*
 * Runs the UDP transport, its lossy variant and the IPX transport, over loopback sockets where
 * packets have to travel, and checks how addresses are parsed, printed and compared. The fixture
 * starts the socket layer, finds a free port and hands it to a transport through Prepare, which
 * comes before Init. A packet then goes out through an endpoint, Write or a broadcast, a polling
 * loop waits for it, and Read or ReadMessage takes it out at the other socket. Tables of cases
 * cover the address texts, and the last test sets a process-wide environment variable and clears
 * it again.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ReportLogTest.h"
#include "net/GNetCatalogue.h"
#include "net/GNetEndpoint.h"
#include "net/GNetMessage.h"
#include "net/GNetTransportIPX.h"
#include "net/GNetTransportUDP.h"
#include "net/GNetLossyTransport.h"
#include "sys/SysClock.h"
#include "sys/SysSocket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;   // 127.255.255.255

// Leaves the family at SockAddr's default; the IPX test sets its own family by hand.
sys::SockAddr Inet(uint32_t ipv4, int port)
{
    sys::SockAddr a;
    a.ipv4 = ipv4;
    a.port = port;
    return a;
}

uint32_t Ip(int a, int b, int c, int d)
{
    // The casts come before the shifts because 192 << 24 does not fit a signed int. Ip(192, 168,
    // 1, 7) gives 0xC0A80107, first number in the top byte.
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
           static_cast<uint32_t>(d);
}

// A port nobody uses right now, so tests never meet a running game or each other.
int FreePort()
{
    int s = sys::SocketOpenUdp();
    // Binding to port 0 lets the system pick an unused port, and SocketGetName reads back which
    // one it was. The socket is closed again so that the caller can bind the number itself.
    sys::SocketBind(s, Inet(0, 0));
    sys::SockAddr bound;
    sys::SocketGetName(s, &bound);
    sys::SocketClose(s);
    return bound.port;
}

// Polls until a datagram waits (loopback delivery is immediate natively; give Wine a moment).
bool WaitFor(GNetTransport& t, int socket)
{
    // 200 rounds of 5 ms give up after about a second. The check comes before the sleep, so a
    // datagram that is already there costs no delay.
    for (int i = 0; i < 200; ++i) {
        if (t.IsDataWaiting(socket)) return true;
        sys::SleepMs(5);
    }
    return false;
}

// A UDP transport on loopback: its own session port and the loopback broadcast.
class UdpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Startup has to come first, as FreePort already opens a socket.
        ASSERT_EQ(sys::SocketStartup(), 1);
        port = FreePort();
    }
    // The transports are locals of the test bodies, so they are gone before the socket layer is
    // closed down.
    void TearDown() override { sys::SocketCleanup(); }

    void Prepare(GNetTransportUDP& t)
    {
        // Replaces the values the constructor chose, so it belongs between construction and Init.
        t.sessionPort = port;
        t.broadcastIpv4 = kLoopbackBroadcast;
    }

    // Two transports prepared in one test share this port, which is how a broadcast from one
    // reaches the listen socket of the other.
    int port = 0;
};

} // namespace

TEST_F(UdpTest, TwoSocketsExchangePackets)
{
    GNetTransportUDP t;
    Prepare(t);
    ASSERT_EQ(t.Init(), 1);
    int a = t.OpenSocket(0);
    int b = t.OpenSocket(0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    sys::SockAddr addrA, addrB;
    ASSERT_EQ(t.GetLocalAddr(a, addrA), 0);
    ASSERT_EQ(t.GetLocalAddr(b, addrB), 0);

    GNetMessage rx;
    sys::SockAddr from;
    EXPECT_EQ(t.IsDataWaiting(b), 0);
    EXPECT_EQ(t.ReadMessage(b, rx, from), 0);   // nothing waiting: 0 at once

    GNetEndpoint toB;
    toB.transport = &t;
    toB.socket = a;
    // Only the port is taken from addrB: the address reported for a local socket need not be the
    // loopback one.
    toB.remoteAddr = Inet(kLoopback, addrB.port);
    GNetMessage tx;
    GNetBuild(tx, 5, GNetText{P_A_REJECT, "Server full"});
    toB.Send(tx);

    ASSERT_TRUE(WaitFor(t, b));
    int n = t.ReadMessage(b, rx, from);
    ASSERT_EQ(n, tx.WriteLength());
    // Reading goes in stages: the byte count, Accept with that count, the header, then the body.
    // Each is an ASSERT because the next one builds on it.
    ASSERT_EQ(rx.Accept(n), 1);
    int id = 0, sender = 0;
    GNetText text;
    ASSERT_TRUE(GNetReadHeader(rx, &id, &sender));
    ASSERT_TRUE(GNetParse(rx, text));
    EXPECT_EQ(id, P_A_REJECT);
    EXPECT_EQ(text.text, "Server full");
    EXPECT_EQ(from.port, addrA.port);
    EXPECT_EQ(t.CompareAddr(from, Inet(kLoopback, addrA.port)), 0);
    EXPECT_EQ(t.IsDataWaiting(b), 0);

    // A closed endpoint sends nothing more.
    toB.Close();
    EXPECT_EQ(toB.socket, 0);
    toB.Send(tx);
    // Gives a datagram sent by mistake time to arrive; without the pause the check below could
    // pass too early.
    sys::SleepMs(20);
    EXPECT_EQ(t.IsDataWaiting(b), 0);
    t.CloseSocket(b);
}

// A send to a port where nobody listens makes some systems report an error on the sender's next
// receive; it must neither hide nor hold up the datagrams that wait. A datagram larger than the
// reader's buffer arrives cut (and its packet is then refused), and the draining goes on.
TEST_F(UdpTest, ReadsGoOnAfterRefusedSendsAndOversizedDatagrams)
{
    GNetTransportUDP t;
    Prepare(t);
    ASSERT_EQ(t.Init(), 1);
    int a = t.OpenSocket(0);
    int b = t.OpenSocket(0);
    sys::SockAddr addrA, addrB;
    t.GetLocalAddr(a, addrA);
    t.GetLocalAddr(b, addrB);
    const uint8_t small[4] = {1, 2, 3, 4};
    // UDP takes the send whether or not anyone listens, so all 4 bytes count as written; a refusal
    // can only show up later, on a receive.
    EXPECT_EQ(t.Write(a, small, 4, Inet(kLoopback, FreePort())), 4);   // nobody there
    sys::SleepMs(20);
    EXPECT_EQ(t.IsDataWaiting(a), 0);

    std::vector<uint8_t> big(100, 0x42);
    EXPECT_EQ(t.Write(b, big.data(), 100, Inet(kLoopback, addrA.port)), 100);
    EXPECT_EQ(t.Write(b, small, 4, Inet(kLoopback, addrA.port)), 4);
    ASSERT_TRUE(WaitFor(t, a));
    uint8_t buffer[10] = {};
    sys::SockAddr from;
    // Of the 100 bytes 10 fit and the other 90 are lost: the next Read returns the 4-byte
    // datagram, not the rest of this one.
    EXPECT_EQ(t.Read(a, buffer, sizeof buffer, from), 10);
    EXPECT_EQ(buffer[9], 0x42);
    ASSERT_TRUE(WaitFor(t, a));
    EXPECT_EQ(t.Read(a, buffer, sizeof buffer, from), 4);
    // This byte held 0x42 after the first Read, so a 4 shows that the second datagram was really
    // copied in.
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(from.port, addrB.port);
    EXPECT_EQ(t.Read(a, buffer, sizeof buffer, from), 0);
    t.CloseSocket(a);
    t.CloseSocket(b);
}

TEST_F(UdpTest, ListenSocketSeesBroadcastsAndReportsTheOwnAddress)
{
    GNetTransportUDP server;
    GNetTransportUDP browser;
    Prepare(server);
    Prepare(browser);
    ASSERT_EQ(server.Init(), 1);
    ASSERT_EQ(browser.Init(), 1);
    const int control = server.controlSocket;
    EXPECT_EQ(server.Init(), 1);   // a second Init opens nothing
    EXPECT_EQ(server.controlSocket, control);
    EXPECT_STREQ(server.ownAddressText, "INADDR_ANY");

    EXPECT_EQ(server.CheckIncoming(), -1);   // not listening yet
    // Listen settles the own address: until then its text is the placeholder INADDR_ANY,
    // afterwards a real address that GetLocalAddr also reports for the control socket opened
    // earlier.
    ASSERT_EQ(server.Listen(1), 1);
    ASSERT_GT(server.listenSocket, 0);
    EXPECT_NE(server.ownAddress, 0u);
    EXPECT_STRNE(server.ownAddressText, "INADDR_ANY");
    sys::SockAddr local;
    ASSERT_EQ(server.GetLocalAddr(server.controlSocket, local), 0);
    EXPECT_EQ(local.ipv4, server.ownAddress);   // not 0.0.0.0
    ASSERT_EQ(server.GetLocalAddr(server.listenSocket, local), 0);
    EXPECT_EQ(local.ipv4, server.ownAddress);
    EXPECT_EQ(local.port, port);
    // Listening with nothing waiting gives the same -1 as not listening at all; a waiting datagram
    // gives the number of its socket.
    EXPECT_EQ(server.CheckIncoming(), -1);

    GNetMessage query;
    GNetBuild(query, 0, GNetText{P_Q_SERVER_INFO, "brakkard"});
    // Arrives at the server because both transports were prepared with the same session port and
    // the same broadcast address.
    EXPECT_EQ(browser.BroadcastMessage(browser.controlSocket, query), query.WriteLength());
    EXPECT_EQ(browser.broadcastSocket, browser.controlSocket);

    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = server.CheckIncoming() == server.listenSocket;
        if (!seen) sys::SleepMs(5);
    }
    ASSERT_TRUE(seen);
    GNetMessage rx;
    sys::SockAddr from;
    int n = server.ReadMessage(server.listenSocket, rx, from);
    ASSERT_EQ(n, query.WriteLength());
    EXPECT_EQ(rx.Accept(n), 1);
    EXPECT_EQ(server.ReadMessage(server.listenSocket, rx, from), 0);   // drained

    // Off and on again: a new listen socket on the same port.
    EXPECT_EQ(server.Listen(0), 1);
    EXPECT_EQ(server.listenSocket, -1);
    EXPECT_EQ(server.Listen(1), 1);
    EXPECT_GT(server.listenSocket, 0);

    EXPECT_EQ(server.Shutdown(), 1);
    EXPECT_EQ(server.initialised, 0);
    // The two sockets mark "none" differently: the control socket with 0, the listen socket with
    // -1.
    EXPECT_EQ(server.controlSocket, 0);
    EXPECT_EQ(server.listenSocket, -1);
    EXPECT_EQ(server.Listen(1), 0);   // nothing while uninitialised
    EXPECT_EQ(server.Shutdown(), 0);
}

TEST(NetTransportUDP, HostNameToAddrFillsPartialAddressesFromTheOwnOne)
{
    GNetTransportUDP t;
    // Set by hand, so the numeric cases need neither Init nor a socket.
    t.ownAddress = Ip(192, 168, 1, 7);
    struct Case {
        const char* text;
        int result;
        uint32_t ipv4;
        int port;
    };
    // The numbers given fill the address from the right and the own address supplies the rest:
    // "7.2.5" keeps only 192 and becomes 192.7.2.5. Without a port 9696 is used. Refused are
    // numbers above 255, ports above 65535, empty parts, a fifth number and trailing characters.
    const Case cases[] = {
        {"5", 0, Ip(192, 168, 1, 5), 9696},
        {"2.5", 0, Ip(192, 168, 2, 5), 9696},
        {"10.0.0.1:5000", 0, Ip(10, 0, 0, 1), 5000},
        {"7.2.5:65535", 0, Ip(192, 7, 2, 5), 65535},
        {"1234", -1, 0, 0},
        {"1.256", -1, 0, 0},
        {"10.0.0.1:65536", -1, 0, 0},
        {"10.0.0.1:123456", -1, 0, 0},
        {"10.0.0.1:", -1, 0, 0},
        {"1.2.3.4.5", -1, 0, 0},
        {"1..2", -1, 0, 0},
        {"1.", -1, 0, 0},
        {"1.2x", -1, 0, 0},
        {"1 ", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from values that no case expects, so a field left unwritten on success shows up.
        sys::SockAddr addr = Inet(1, 1);
        EXPECT_EQ(t.HostNameToAddr(c.text, addr), c.result);
        if (c.result == 0) {
            EXPECT_EQ(addr.ipv4, c.ipv4);
            EXPECT_EQ(addr.port, c.port);
        }
    }
}

TEST(NetTransportUDP, AddressTextsAndComparison)
{
    GNetTransportUDP t;
    EXPECT_STREQ(t.AddrToString(Inet(Ip(192, 168, 1, 7), 9696)), "192.168.1.7:9696");
    sys::SockAddr a;
    ASSERT_EQ(t.StringToAddr("10.20.30.40:5000", a), 0);
    EXPECT_EQ(a.ipv4, Ip(10, 20, 30, 40));
    EXPECT_EQ(t.GetAddrPort(a), 5000);
    EXPECT_EQ(t.SetAddrPort(a, 17), 0);
    EXPECT_STREQ(t.AddrToString(a), "10.20.30.40:17");
    // Unlike HostNameToAddr, this parser fills nothing in: three numbers with a port are refused.
    for (const char* bad : {"10.20.30:5000", "10.20.30.40:70000", "host:1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(t.StringToAddr(bad, a), -1);
    }

    // 0 means equal, 1 the same host on another port, -1 another host; a differing host decides
    // even when the ports differ too.
    EXPECT_EQ(t.CompareAddr(Inet(kLoopback, 1000), Inet(kLoopback, 1000)), 0);
    EXPECT_EQ(t.CompareAddr(Inet(kLoopback, 1000), Inet(kLoopback, 2000)), 1);
    EXPECT_EQ(t.CompareAddr(Inet(kLoopback, 1000), Inet(Ip(127, 0, 0, 2), 1000)), -1);
    EXPECT_EQ(t.CompareAddr(Inet(kLoopback, 1000), Inet(Ip(127, 0, 0, 2), 2000)), -1);

    // Needed from here on, as looking up a name goes through the system.
    ASSERT_EQ(sys::SocketStartup(), 1);
    sys::SockAddr local;
    EXPECT_EQ(t.HostNameToAddr("localhost", local), 0);
    // Checks the first number only, since the whole 127.x.x.x range is loopback.
    EXPECT_EQ(local.ipv4 >> 24, 127u);
    EXPECT_EQ(local.port, 9696);
    sys::SocketCleanup();
}

TEST(NetTransportUDP, OwnAddressSkipsLoopbackEntries)
{
    const uint32_t lan = Ip(192, 168, 1, 7), wifi = Ip(10, 1, 2, 3), debianHost = Ip(127, 0, 1, 1);
    struct Case {
        const char* what;
        std::vector<uint32_t> host, interfaces;
        uint32_t expected;
    };
    const Case cases[] = {
        {"the host's own entry", {lan}, {wifi}, lan},
        {"loopback listed first", {debianHost, lan}, {}, lan},
        {"host name on loopback alone", {debianHost}, {kLoopback, wifi}, wifi},
        {"no lookup at all", {}, {kLoopback, wifi}, wifi},
        {"loopback only", {debianHost}, {kLoopback}, kLoopback},
        {"nothing", {}, {}, kLoopback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GNetTransportUDP::ChooseOwnAddress(c.host, c.interfaces), c.expected);
    }

    // A fixed own address is taken as it is.
    GNetTransportUDP t;
    t.fixedOwnAddress = Ip(127, 0, 0, 2);
    t.FindOwnAddress();
    EXPECT_EQ(t.ownAddress, Ip(127, 0, 0, 2));
    EXPECT_STREQ(t.ownAddressText, "127.0.0.2");
}

TEST(NetTransportIPX, AddressTexts)
{
    GNetTransportIPX t;
    sys::SockAddr a;
    a.family = sys::kAddrFamilyIpx;
    const uint8_t net[4] = {0x01, 0x02, 0xA3, 0xFF};
    const uint8_t node[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    std::memcpy(a.ipxNet, net, 4);
    std::memcpy(a.ipxNode, node, 6);
    a.port = 9696;
    EXPECT_STREQ(t.AddrToString(a), "0102a3ff:0a0b0c0d0e0f:9696");

    sys::SockAddr b;
    ASSERT_EQ(t.StringToAddr("0102A3FF:0a0b0c0d0e0f:9696", b), 0);
    EXPECT_EQ(t.CompareAddr(a, b), 0);
    b.port = 1;
    EXPECT_EQ(t.CompareAddr(a, b), 1);
    // The port still differs from the check above, yet the result turns to -1: network and node
    // outrank the port.
    b.ipxNode[5] = 0;
    EXPECT_EQ(t.CompareAddr(a, b), -1);

    struct Case {
        const char* text;
        int result;
        const char* asText;
    };
    // The positions are fixed: 8 hexadecimal digits of network, a colon and 12 of node make 21
    // characters, then a colon and the decimal port. A node alone gets network 0, and a missing
    // port becomes 9696.
    const Case cases[] = {
        {"0a0b0c0d0e0f", 0, "00000000:0a0b0c0d0e0f:9696"},                    // a node alone
        {"0102a3ff:0a0b0c0d0e0f", 0, "0102a3ff:0a0b0c0d0e0f:9696"},           // network and node
        {"0102a3ff:0a0b0c0d0e0f:12", 0, "0102a3ff:0a0b0c0d0e0f:12"},          // a whole address
        {"0102a3ff:0a0b0c0d0e0f:65535", 0, "0102a3ff:0a0b0c0d0e0f:65535"},
        {"0102a3ff:0a0b0c0d0e0f:65536", -1, nullptr},                           // port out of range
        {"0102a3ff:0a0b0c0d0e0f:", -1, nullptr},                                // no port at its position
        {"0102a3ff:0a0b0c0d0e0g", -1, nullptr},                                 // not hexadecimal
        {"0a0b0c0d0e0", -1, nullptr},                                           // 11 characters
        {"0102a3ff-0a0b0c0d0e0f:12", -1, nullptr},                              // separator missing
        {"", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sys::SockAddr out;
        EXPECT_EQ(t.HostNameToAddr(c.text, out), c.result);
        if (c.asText) {
            EXPECT_STREQ(t.AddrToString(out), c.asText);
        }
    }
    // Texts shorter than the fixed positions are refused, not read past their end.
    for (const char* shortText : {"0102", "0102a3ff:0a0b", "0102a3ff:0a0b0c0d0e0f"}) {
        SCOPED_TRACE(shortText);
        // The last text is good enough for HostNameToAddr, but StringToAddr insists on the port.
        EXPECT_EQ(t.StringToAddr(shortText, b), -1);
    }
}

TEST_F(ReportLogTest, NetTransportIPXWithoutIPXStaysUnavailable)
{
    ASSERT_EQ(sys::SocketStartup(), 1);
    {
        // Lives in its own block so that it is destroyed before SocketCleanup.
        GNetTransportIPX t;
        int opened = t.Init();
        // A Windows machine may have IPX installed, so the failure path is checked only when Init
        // did fail.
        if (!opened) {
            EXPECT_EQ(t.initialised, 0);
            EXPECT_EQ(t.Listen(1), 0);
            EXPECT_EQ(t.listenSocket, -1);
            EXPECT_EQ(t.Shutdown(), 0);
            std::string log = Log();
            EXPECT_NE(log.find("IPX OPEN SOCKET"), std::string::npos);
            EXPECT_NE(log.find("CANNOT OPEN IPX SOCKET"), std::string::npos);
            EXPECT_NE(log.find("UNABLE TO OPEN IPX CONTROL SOCKET"), std::string::npos);
        }
#ifndef _WIN32
        EXPECT_EQ(opened, 0);   // Linux has no IPX sockets
#endif
        sys::SockAddr a;
        t.HostNameToAddr("0a0b0c0d0e0f", a);
        EXPECT_NE(Log().find("IPX NAME : 0a0b0c0d0e0f"), std::string::npos);
    }
    sys::SocketCleanup();
}

// The lossy shim drops about the fraction asked, sends some datagrams after later ones, and does
// the same again for the same seed.
TEST_F(UdpTest, LossyShimDropsAndReordersRepeatably)
{
    auto run = [&](uint32_t seed, int* dropped) {
        // A new transport for each run, so the random choices start again from the seed.
        GNetLossyTransport t(0.2, 0.1, seed);
        Prepare(t);
        EXPECT_EQ(t.Init(), 1);
        int from = t.OpenSocket(0);
        int to = t.OpenSocket(0);
        sys::SockAddr toAddr;
        t.GetLocalAddr(to, toAddr);
        toAddr.ipv4 = kLoopback;
        std::vector<int> received;
        auto drain = [&] {
            uint8_t buffer[16];
            sys::SockAddr sender;
            while (int n = t.Read(to, buffer, sizeof buffer, sender)) {
                int value;
                // The loop ends when Read returns 0; only datagrams the size of the int that was
                // sent are counted.
                if (n == sizeof value) {
                    std::memcpy(&value, buffer, sizeof value);
                    received.push_back(value);
                }
            }
        };
        for (int i = 0; i < 1000; ++i) {
            t.Write(from, &i, sizeof i, toAddr);
            // Emptying the socket after each send keeps its receive buffer from filling up. A
            // datagram lost by the system would upset the exact count of 1000 - dropped.
            drain();
        }
        // Sends what is still held back for reordering; those datagrams would otherwise be missing
        // from the count.
        t.Flush();
        for (int i = 0; i < 40; ++i) {
            sys::SleepMs(5);
            drain();
        }
        *dropped = t.dropped;
        t.CloseSocket(from);
        t.CloseSocket(to);
        return received;
    };
    int dropped = 0, droppedAgain = 0;
    std::vector<int> first = run(77, &dropped);
    std::vector<int> again = run(77, &droppedAgain);
    EXPECT_EQ(first, again);
    EXPECT_EQ(dropped, droppedAgain);
    EXPECT_EQ(static_cast<int>(first.size()), 1000 - dropped);
    // 1000 sends at 0.2 make 200 drops on average, with a standard deviation of about 13, so 40
    // leaves some three deviations.
    EXPECT_NEAR(dropped, 200, 40);
    // The numbers were sent in rising order, so an unsorted result means that some were overtaken.
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
    std::vector<int> sorted = first;
    // Sorting puts equal numbers side by side, where adjacent_find would meet them.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());   // nothing twice

    std::vector<int> other = run(78, &dropped);
    EXPECT_NE(first, other);
}

// Whole-program runs on one machine take the port, the broadcast address and the own address from
// one variable; what does not parse keeps the game's values.
TEST(NetTransportUDP, TestEnvironmentSetsPortAndAddresses)
{
    auto setVariable = [](const char* value) {
#ifdef _WIN32
        // An empty value removes the variable on Windows, as unsetenv does below.
        _putenv_s("KESTRUNDO_NET_TEST", value);
#else
        if (*value) setenv("KESTRUNDO_NET_TEST", value, 1);
        else unsetenv("KESTRUNDO_NET_TEST");
#endif
    };
    setVariable("19696,127.255.255.255,127.0.0.2");
    {
        // The constructor reads the variable, so each transport is created after the value it
        // should see has been set.
        GNetTransportUDP t;
        EXPECT_EQ(t.sessionPort, 19696);
        EXPECT_EQ(t.broadcastIpv4, kLoopbackBroadcast);
        EXPECT_EQ(t.fixedOwnAddress, Ip(127, 0, 0, 2));
        GNetTransportIPX ipx;
        EXPECT_EQ(ipx.sessionPort, 19696);
    }
    setVariable("70000,127.255.255,x");
    {
        GNetTransportUDP t;
        EXPECT_EQ(t.sessionPort, 9696);
        EXPECT_EQ(t.broadcastIpv4, 0xFFFFFFFFu);
        EXPECT_EQ(t.fixedOwnAddress, 0u);
    }
    // The environment outlives the test, so it is cleared for transports that later tests
    // construct.
    setVariable("");
}
