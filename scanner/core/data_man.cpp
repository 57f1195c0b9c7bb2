/*
 * Hands out page-aligned places in one ring and records each in a list, oldest first. Add asks
 * HaveEnoughFreeBuffer for a place, copies the payload if there is one, and moves the end offset
 * on; RemoveDataNode frees space simply by making the next node the oldest. The used area
 * therefore runs from the oldest node's offset to the end offset, possibly wrapping past the
 * ring's end.
 */
#include "scanner/core/data_man.h"

#include <cstdio>
#include <cstring>

namespace Lumenta {

CDataMan::CDataMan() : m_ring(new uint8_t[kRingCapacity]) {}

int32_t CDataMan::SlotSize(int32_t size) { return size / kRingPage * kRingPage + kRingPage; }

bool CDataMan::HaveEnoughFreeBuffer(int32_t size, int32_t& offset) const {
  if (size <= 0 || size > m_capacity) return false;
  const int32_t slot = SlotSize(size);
  if (m_nodes.empty()) {
    offset = 0;
    return slot < m_capacity;
  }
  const int32_t oldest = m_nodes.front().offset;
  // Not wrapped: the free space is the tail after the end offset and the head before the oldest
  // payload. The tail is tried first; a payload is never split across the two.
  if (m_endOffset > oldest) {
    if (slot < m_capacity - m_endOffset) {
      offset = m_endOffset;
      return true;
    }
    if (slot < oldest) {
      offset = 0;
      return true;
    }
    return false;
  }
  // Wrapped: only the gap up to the oldest payload is free. The strict test keeps the end offset
  // from ever equalling the oldest offset while nodes are queued, which would make full and
  // unwrapped look alike.
  if (slot < oldest - m_endOffset) {
    offset = m_endOffset;
    return true;
  }
  return false;
}

bool CDataMan::Add(const SQueueNode& node, const uint8_t* payload) {
  int32_t offset = 0;
  if (!HaveEnoughFreeBuffer(node.size, offset)) {
    std::fputs(kNotEnoughFreeBuffer, stderr);
    return false;
  }
  SQueueNode& added = m_nodes.emplace_back(node);
  added.offset = offset;
  int32_t advance = SlotSize(node.size);
  if (payload) {
    std::memcpy(m_ring.get() + offset, payload, static_cast<size_t>(node.size));
    // An image moves the end by its size rounded up to whole pages, which can be a page less than
    // the slot tested for: 262144 bytes need a slot of 266240 but advance 262144.
    advance = (node.size + kRingPage - 1) / kRingPage * kRingPage;
  }
  ++m_nodeCount;
  m_endOffset = offset + advance;
  return true;
}

bool CDataMan::AddImage(const uint8_t* bytes, int32_t size, int32_t height, int32_t width) {
  // Add takes a null payload to mean a message with nothing to copy, so a null image has to be
  // stopped here.
  if (!bytes) return false;
  return Add(SQueueNode{0, size, kMsgImage, height, width}, bytes);
}

bool CDataMan::AddButtonMsg(int32_t /*button*/, int32_t size) {
  return Add(SQueueNode{0, size, kMsgButton, 0, 0}, nullptr);
}

bool CDataMan::AddPenStatusMsg(int32_t present, int32_t size) {
  if (present != 0 && present != 1) return false;
  return Add(SQueueNode{0, size, kMsgNoPen + present, 0, 0}, nullptr);
}

bool CDataMan::GetDataNode(const uint8_t*& bytes, int32_t& size, int32_t& type, int32_t& param2,
                           int32_t& param1) const {
  const SQueueNode* node = GetOldestNode();
  if (!node) return false;
  bytes = m_ring.get() + node->offset;
  size = node->size;
  type = node->type;
  param2 = node->param2;
  param1 = node->param1;
  return true;
}

const SQueueNode* CDataMan::GetOldestNode() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }

bool CDataMan::RemoveDataNode() {
  if (m_nodes.empty()) return false;
  m_nodes.pop_front();
  --m_nodeCount;
  if (m_nodes.empty()) {
    m_nodeCount = 0;
    m_endOffset = 0;
  }
  return true;
}

const SQueueNode* CDataMan::GetLastNode() const { return m_nodes.empty() ? nullptr : &m_nodes.back(); }

}  // namespace Lumenta
