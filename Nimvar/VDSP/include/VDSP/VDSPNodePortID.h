#pragma once
// Names one port of one node in a graph of nodes: the node's index in its
// graph and the port's identifier on that node.

#include "VDSP/VDSPPort.h"
#include "VFoundation/VObject.h"

#include <cstdint>

class VXMLFile;

namespace VDSP {

class VDSPNodePortID : public VObject
{
    V_DECLARE_CLASS(VDSPNodePortID)
public:
    // Node -1, port type -1 and index -1.
    static VDSPNodePortID* New() { return new VDSPNodePortID(); }
    VDSPNodePortID();
    VDSPNodePortID(int32_t nodeIndex, const VDSPPortID& portID);
    VDSPNodePortID(const VDSPNodePortID& other);
    ~VDSPNodePortID() override;

    VDSPNodePortID& operator=(const VDSPNodePortID& other);
    VDSPNodePortID* Copy() const override;
    // The attribute "node_index" and the port identifier as the child
    // object "port_id".
    void SerializeAsXML(VXMLFile& file) override;

    bool operator==(const VDSPNodePortID& other) const
    {
        return m_nodeIndex == other.m_nodeIndex && m_portID == other.m_portID;
    }
    bool operator!=(const VDSPNodePortID& other) const { return !(*this == other); }

    int32_t m_nodeIndex;
    VDSPPortID m_portID;
};

} // namespace VDSP
