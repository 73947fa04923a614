// The process-wide owner of the connected board links.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "link/connection.h"
#include "link/script_event.h"

namespace corvalink {

inline constexpr char kFirstConnected[] = "-1";
inline constexpr uint32_t kConnectProbeWaitMs = 1000;
inline constexpr uint32_t kConnectDrainBytes = 6;

// Writes the probe on an open serial link, waits, and reads at most drainBytes of the answer,
// which is dropped; what is beyond stays queued on the port.
void SendConnectProbe(Connection& link, uint32_t waitMs, uint32_t drainBytes);

// Dotted IPv4 text (numbers of one to three digits, not limited to 255): such a connectionID is
// reached over TCP, anything else is a serial port name.
bool IsIpv4Address(const std::string& name);

class ConnectionRegistry {
public:
    static ConnectionRegistry& Instance();

    // 0; -21 when the name (or "-1" while any board is) is connected; the open failure otherwise.
    int16_t ConnectDevice(Connection link);
    // Closes and removes the link; -20 when nothing is connected under the ID.
    int16_t DisconnectDevice(const std::string& connectionId);
    // The link of exactly that name, or for "-1" the first; noConnection when none.
    // Valid until the next connect or disconnect.
    Connection& FindConnection(const std::string& connectionId);
    bool IsNoConnection(const Connection& link) const { return link.name.empty(); }
    // The names in connect order, joined by CR.
    std::string ConnectedDeviceNames() const;

    uint32_t lastLength = 0;  // length of the request last built, through its 0D 0A
    // Watched pins, polled front first, one per idle message; kept across disconnects.
    std::deque<ScriptEvent> events;

    void ForgetAllForTesting() { connected_.clear(); }

private:
    ConnectionRegistry() = default;
    Connection noConnection_;
    std::vector<Connection> connected_;
};

}  // namespace corvalink
