#pragma once

// The queue between the pen client (main thread) and the worker threads: a
// fixed ring that holds the payloads and a first-in first-out list of typed
// nodes that describe them. The ring is allocated once; the only allocation
// per message is its node.
//
// CDataMan has no lock of its own: every call is made with the data mutex
// of CDataSyncItem held. The payload of the oldest node stays valid, and
// unchanged, until that node is removed: the space test never hands out a
// slot that overlaps it, so a reader may use it without the lock.

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace Lumenta {

// Message types of the queue's nodes.
constexpr int32_t kMsgImage = 100;       // a bottom-up bitmap file image of the scanned line
constexpr int32_t kMsgButton = 10;       // a pen button press
constexpr int32_t kMsgNoPen = 50;        // pen status: no supported pen present
constexpr int32_t kMsgPenPresent = 51;   // pen status: the supported pen is present

constexpr int32_t kRingCapacity = 0x200000;  // 2 MB
constexpr int32_t kRingPage = 4096;
// The size recorded for a button or status message (no payload is written).
constexpr int32_t kMessageNodeSize = 64;

// The diagnostic of a full ring (LF in place of the original's CR).
inline constexpr const char* kNotEnoughFreeBuffer = "not EnoughFreeBuffer\n";

struct SQueueNode {
  int32_t offset = 0;  // of the payload in the ring
  int32_t size = 0;    // payload bytes; 64 for button and status messages
  int32_t type = 0;
  int32_t param1 = 0;  // image height in pixels for an image, else 0
  int32_t param2 = 0;  // image width in pixels for an image, else 0
};

class CDataMan {
public:
  CDataMan();
  CDataMan(const CDataMan&) = delete;
  CDataMan& operator=(const CDataMan&) = delete;

  // The slot a request of size bytes takes in the space test: size rounded
  // down to a page, plus one page.
  static int32_t SlotSize(int32_t size);

  // True when a slot for size bytes fits; offset gets where its payload
  // goes. A size of 0 or less never fits.
  bool HaveEnoughFreeBuffer(int32_t size, int32_t& offset) const;
  // Copies size bytes into the ring and queues an image node; false (and
  // "not EnoughFreeBuffer" on standard error) when it does not fit.
  bool AddImage(const uint8_t* bytes, int32_t size, int32_t height, int32_t width);
  // Queues a button node; the button is not stored.
  bool AddButtonMsg(int32_t button, int32_t size = kMessageNodeSize);
  // Queues a status node of type 50 + present (present 0 or 1).
  bool AddPenStatusMsg(int32_t present, int32_t size = kMessageNodeSize);

  // Describes the oldest node without removing it; false when empty. The
  // payload pointer is valid until the node is removed.
  bool GetDataNode(const uint8_t*& bytes, int32_t& size, int32_t& type, int32_t& param2, int32_t& param1) const;
  const SQueueNode* GetOldestNode() const;
  bool RemoveDataNode();
  const SQueueNode* GetLastNode() const;
  int32_t GetImageCount() const { return m_nodeCount; }
  int32_t GetEndOffset() const { return m_endOffset; }
  int32_t GetCapacity() const { return m_capacity; }

private:
  bool Add(const SQueueNode& node, const uint8_t* payload);

  int32_t m_capacity = kRingCapacity;
  int32_t m_endOffset = 0;
  std::unique_ptr<uint8_t[]> m_ring;
  int32_t m_nodeCount = 0;
  // Nodes still queued when the queue goes are freed with it.
  std::list<SQueueNode> m_nodes;
};

// The mutexes and conditions through which the threads hand work on: the
// data mutex guards the queue and goes with the data condition; the
// recognition mutex goes with the recognition and result conditions.
class CDataSyncItem {
public:
  std::mutex& GetDataManMutex() { return m_dataMutex; }
  std::condition_variable& GetDataManCondition() { return m_dataCondition; }
  std::mutex& GetRecogMutex() { return m_recogMutex; }
  std::condition_variable& GetRecogCondition() { return m_recogCondition; }
  std::condition_variable& GetResultCondition() { return m_resultCondition; }

private:
  std::mutex m_dataMutex;
  std::condition_variable m_dataCondition;
  std::mutex m_recogMutex;
  std::condition_variable m_recogCondition;
  std::condition_variable m_resultCondition;
};

}  // namespace Lumenta
