// A local channel through which a second start asks the running agent of the
// same data folder for something (to open its settings window), instead of
// starting a second agent.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Listens, on a thread of its own, for requests to the agent of
// `data_folder` and hands each request's text (a short ASCII word) to
// `on_request` on that thread. Only processes of the same user reach it.
// False when the channel cannot be opened; call once, while holding the
// single-instance lock.
bool ListenForRequests(const std::string& data_folder,
                       std::function<void(const std::string&)> on_request);

// Sends `request` to the agent of `data_folder`. True when a listening agent
// took it; false when none listens. Also lets that agent bring a window to
// the front, which the system allows only the program the user started.
bool SendRequest(const std::string& data_folder, const std::string& request);

}  // namespace platform
