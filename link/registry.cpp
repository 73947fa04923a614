/*
 * Keeps the list of board links connected in this process. A name in dotted IPv4 form is connected
 * over TCP, and any other name is opened as a serial port and then sent the probe. Lookups return
 * a reference into that list, or into the empty-named sentinel, and only ConnectDevice and
 * DisconnectDevice change the list.
 */
#include "link/registry.h"

#include <regex>

#include "protocol/error_codes.h"
#include "protocol/query.h"

namespace corvalink {

bool IsIpv4Address(const std::string& name) {
    static const std::regex pattern(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})", std::regex::ECMAScript);
    return std::regex_match(name, pattern);
}

void SendConnectProbe(Connection& link, uint32_t waitMs, uint32_t drainBytes) {
    link.WriteSerial(kConnectProbe, sizeof kConnectProbe);
    Sys().SleepMs(waitMs);
    // The answer is read into this scratch buffer and thrown away; the result of the read is not
    // checked.
    std::vector<uint8_t> answer(drainBytes);
    link.ReadSerial(answer.data(), drainBytes);
}

ConnectionRegistry& ConnectionRegistry::Instance() {
    static ConnectionRegistry registry;
    return registry;
}

Connection& ConnectionRegistry::FindConnection(const std::string& connectionId) {
    for (Connection& link : connected_) {
        // For "-1" the first entry tried already matches, so the first connected link is returned.
        if (link.name == connectionId || connectionId == kFirstConnected) return link;
    }
    // The sentinel is reset on every miss because callers get a mutable reference to it, and
    // IsNoConnection relies on its empty name.
    noConnection_ = Connection();  // nobody may have changed the sentinel
    return noConnection_;
}

int16_t ConnectionRegistry::ConnectDevice(Connection link) {
    if (!IsNoConnection(FindConnection(link.name))) return kErrAlreadyConnected;
    if (IsIpv4Address(link.name)) {
        const int16_t rc = link.ConnectTcp(kTcpPort);
        if (rc != kErrNone) return rc;
    } else {
        const int16_t rc = link.OpenSerial();
        if (rc != kErrNone) return rc;
        SendConnectProbe(link, kConnectProbeWaitMs, kConnectDrainBytes);
    }
    // The link is stored only after its open succeeded. push_back may move the elements, which
    // ends the life of references handed out earlier.
    connected_.push_back(link);
    return kErrNone;
}

int16_t ConnectionRegistry::DisconnectDevice(const std::string& connectionId) {
    Connection& found = FindConnection(connectionId);
    if (IsNoConnection(found)) return kErrNotConnected;
    // A link with no serial handle is taken to be a TCP link.
    const int16_t rc = found.serialHandle == INVALID_HANDLE_VALUE ? found.CloseTcp() : found.CloseSerial();
    const Connection closed = found;  // the element goes with the erase
    std::erase_if(connected_, [&](const Connection& c) { return c == closed; });
    return rc;
}

std::string ConnectionRegistry::ConnectedDeviceNames() const {
    std::string names;
    for (const Connection& link : connected_) {
        if (!names.empty()) names.push_back('\r');
        names += link.name;
    }
    return names;
}

}  // namespace corvalink
