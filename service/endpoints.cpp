/*
 * Holds one changeable set of hosts, filled from the built-in constants on first use.
 */
#include "endpoints.h"

#include "hosts.h"

Endpoints builtInEndpoints()
{
    return {hosts::kService, hosts::kGoogle, hosts::kBaidu, hosts::kMaker};
}

Endpoints& endpoints()
{
    static Endpoints current = builtInEndpoints();
    return current;
}
