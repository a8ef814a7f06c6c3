#pragma once

#include "records.h"

#include <string>
#include <string_view>
#include <vector>

// List replies: UTF-8 items joined by "|", which no item holds.
namespace standin {

// "N|id|website|keyword|id|website|keyword...", N the number of tracks; "0"
// for none.
std::string trackListReply(const std::vector<Track>& tracks);

// "caption|address|caption|address..." of the status-bar links, each address a
// page of the stand-in on host ("127.0.0.1:port").
std::string linkListReply(std::string_view host);

} // namespace standin
