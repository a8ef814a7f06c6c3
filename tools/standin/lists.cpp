/*
 * Joins tracks and status-bar links into the flat "|" lists that the client splits again by
 * position, so the order of the fields is fixed.
 */
#include "lists.h"

#include "pages.h"

namespace standin {

std::string trackListReply(const std::vector<Track>& tracks)
{
    std::string reply = std::to_string(tracks.size());
    for (const Track& track : tracks)
        reply.append("|")
            .append(std::to_string(track.id))
            .append("|")
            .append(track.website)
            .append("|")
            .append(track.keyword);
    return reply;
}

std::string linkListReply(std::string_view host)
{
    std::string reply;
    for (const InfoPage& page : infoPages()) {
        // Puts the separator before all entries but the first, so none trails.
        if (!reply.empty())
            reply += '|';
        reply.append(page.caption).append("|http://").append(host).append(page.path);
    }
    return reply;
}

} // namespace standin
