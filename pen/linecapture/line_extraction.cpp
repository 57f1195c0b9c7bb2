/*
 * Cuts a 1-bit image down to the text line nearest its middle. LineCapture_LineExtraction labels
 * the black components, which also yields the row profile, and hands both to a CExtraction. Its
 * Run drops components outside the densest band, links the rest into trees, grows the middle tree
 * into a line and redraws the members by flooding again from their seeds. Positions in the
 * component table double as vertex numbers, so the table must not change once the edges are built.
 * The image is replaced in the last step, so an early return leaves it as it was.
 */
#include "pen/linecapture/line_extraction.h"

#include "pen/linecapture/capture_report.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <numeric>

namespace {

constexpr uint32_t kNotCandidate = kNotJoinable;
constexpr uint32_t kFewComponents = 10;      // up to this many are kept without a forest
constexpr int32_t kNewImageMargin = 11;      // rows kept above the line
constexpr int32_t kNewImageExtra = 23;       // rows added to the line's height
constexpr int32_t kAllKeptExtra = 20;
constexpr int32_t kFloodNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

// Pixels of a 1-bit (1 white) or a 1 byte a pixel (0 black) image.
class CInk {
 public:
  explicit CInk(const OcrImage& image) : image_(image), bit_(image.ubPixelsPerByte == 8) {}
  bool Black(int32_t x, int32_t y) const {
    const uint8_t* row = image_.pixels.data() + size_t(y) * image_.byteWidth;
    return bit_ ? ((row[x / 8] >> (7 - x % 8)) & 1) == 0 : row[x] == 0;
  }
  int32_t Width() const { return static_cast<int32_t>(image_.width); }
  int32_t Height() const { return static_cast<int32_t>(image_.height); }

 private:
  const OcrImage& image_;
  bool bit_;
};

// Floods the 8-connected black pixels from a seed, each once; visited marks
// the pixels taken (width x height).
template <typename Visit>
void Flood(const CInk& ink, int32_t sx, int32_t sy, std::vector<uint8_t>* visited, Visit visit) {
  const int32_t w = ink.Width(), h = ink.Height();
  // The frontier grows as needed: a fixed one would lose positions.
  std::deque<std::pair<int32_t, int32_t>> frontier;
  (*visited)[size_t(sy) * w + sx] = 1;
  frontier.emplace_back(sx, sy);
  while (!frontier.empty()) {
    const auto [x, y] = frontier.front();
    frontier.pop_front();
    visit(x, y);
    for (const auto& d : kFloodNeighbours) {
      // Clamping folds a step over the border onto (x, y) itself or a real neighbour, so it cannot
      // join separate components: from x = 0 the step (-1, -1) lands on (0, y - 1).
      const int32_t nx = std::clamp(x + d[0], 0, w - 1), ny = std::clamp(y + d[1], 0, h - 1);
      uint8_t& seen = (*visited)[size_t(ny) * w + nx];
      if (seen || !ink.Black(nx, ny)) continue;
      // Marked when queued, not when visited; otherwise a pixel with several black neighbours
      // would be counted more than once.
      seen = 1;
      frontier.emplace_back(nx, ny);
    }
  }
}

struct SAverages {
  int64_t area = 1;
  int64_t height = 1;
  int64_t width = 1;
  int64_t count = 1;
};

// Union-find node of the component with the same index. A root is its own parent; rank, size and
// last are maintained at roots, while next chains a tree's members starting from its root.
struct SVertex {
  int32_t parent = 0;
  int32_t rank = 0;
  int32_t size = 1;
  int32_t next = -1;  // member list, kept at the root
  int32_t last = 0;
};

struct SEdge {
  int32_t a = 0;
  int32_t b = 0;
  uint32_t weight = 0;
};

struct STree {
  int32_t root = 0;
  int64_t cx = 0;
  int64_t cy = 0;
  int64_t pixels = 0;
  int32_t left = 0;
  int32_t right = 0;  // exclusive
  int32_t top = 0;
  int32_t bottom = 0;  // exclusive
  int32_t components = 0;
};

class CExtraction {
 public:
  CExtraction(OcrImage* image, std::vector<SComponent> components, std::vector<int32_t> profile)
      : image_(image), c_(std::move(components)), profile_(std::move(profile)),
        h_(static_cast<int32_t>(image->height)), w_(static_cast<int32_t>(image->width)) {}

  _ScanError Run();

 private:
  void InitAverageValues();
  bool GetGlobalBounds(int32_t* top, int32_t* bottom) const;
  void RemoveComponents(int32_t top, int32_t bottom);
  uint32_t EdgeWeight(const SComponent& p, const SComponent& q) const;
  void BuildEdges();
  void MSTIncomplete();
  int32_t FindSet(int32_t v);
  void Link(int32_t x, int32_t y);
  void ExtractTrees();
  int32_t GetMiddleTree();
  bool IsSameLine(const STree& l, const STree& t, const STree* r) const;
  void UpdateAverages(const STree& l);
  void MergeTrees(STree* l, const STree& t);
  bool BuildFinalTree(STree* line);
  _ScanError MakeNewImage(const std::vector<int32_t>& members, int32_t firstRow, int32_t rows);
  std::vector<int32_t> Members(int32_t root) const;

  OcrImage* image_;
  std::vector<SComponent> c_;
  std::vector<int32_t> profile_;
  int32_t h_, w_;
  SAverages avg_;
  std::vector<SVertex> v_;
  std::vector<SEdge> edges_;
  std::vector<STree> trees_;
};

// Averages the components taller than 2 rows whose box exceeds 9 pixels and is not completely
// black. The middle third of the image is used when it holds at least a quarter of the candidates:
// of 40 candidates, 10 there are enough, while 9 fall back to the whole image.
void CExtraction::InitAverageValues() {
  int64_t candidates = 0;
  SAverages middle{0, 0, 0, 0}, all{0, 0, 0, 0};
  for (const SComponent& c : c_) {
    if (c.height <= 2 || c.area <= 9) continue;
    ++candidates;
    if (c.pixels >= c.area) continue;
    auto add = [&](SAverages& a) {
      a.area += c.area;
      a.height += c.height;
      a.width += c.width;
      ++a.count;
    };
    add(all);
    if (c.cy > h_ / 3 && c.cy < 2 * h_ / 3) add(middle);
  }
  const SAverages& used = middle.count * 4 < candidates ? all : middle;
  // Nothing measurable was found, so the averages become 1 instead of a division by zero.
  if (used.count == 0) {
    avg_ = SAverages{};
    return;
  }
  avg_ = SAverages{used.area / used.count, used.height / used.count, used.width / used.count, used.count};
}

bool CExtraction::GetGlobalBounds(int32_t* top, int32_t* bottom) const {
  // The profile is summed over half a character height, 10 rows for an average of 20, which evens
  // out gaps inside the letters.
  const int32_t span = avg_.height >= 4 ? std::max<int32_t>(1, static_cast<int32_t>(avg_.height / 2)) : 1;
  const std::vector<int64_t> profile(profile_.begin(), profile_.end());
  return LineCapture_DensestBand(profile, h_ - 1, span, top, bottom);  // rows 0 to h - 2
}

void CExtraction::RemoveComponents(int32_t top, int32_t bottom) {
  std::vector<SComponent> kept;
  for (const SComponent& c : c_) {
    // Touching the band is enough, and c.top + c.height is one past the last row: with top at 10,
    // a component on rows 5 to 9 stays.
    if (c.top <= bottom && c.top + c.height >= top) kept.push_back(c);
  }
  c_ = std::move(kept);
}

uint32_t CExtraction::EdgeWeight(const SComponent& p, const SComponent& q) const {
  return LineExtraction_EdgeWeightLeave(p, q, avg_.height, avg_.width, h_);
}

void CExtraction::BuildEdges() {
  const int32_t n = static_cast<int32_t>(c_.size());
  v_.assign(static_cast<size_t>(n), SVertex{});
  for (int32_t i = 0; i < n; ++i) v_[static_cast<size_t>(i)] = SVertex{i, 0, 1, -1, i};
  // Only the pairs that can join are kept: all n x n / 2 would be about
  // 100 MB at the table's 4096 components. A stable sort keeps the order of
  // equal weights.
  edges_.clear();
  for (int32_t k = 0; k < n; ++k) {
    // k < j makes the lower-numbered component the first argument, the one whose height decides
    // the tall-stroke surcharge.
    for (int32_t j = k + 1; j < n; ++j) {
      const uint32_t weight = EdgeWeight(c_[static_cast<size_t>(k)], c_[static_cast<size_t>(j)]);
      if (weight != kNotCandidate) edges_.push_back(SEdge{k, j, weight});
    }
  }
  std::stable_sort(edges_.begin(), edges_.end(), [](const SEdge& a, const SEdge& b) { return a.weight < b.weight; });
}

// Finds the root, then points the vertices on the way straight at it. This changes parents but not
// the member lists, which stay valid.
int32_t CExtraction::FindSet(int32_t x) {
  int32_t root = x;
  while (v_[static_cast<size_t>(root)].parent != root) root = v_[static_cast<size_t>(root)].parent;
  while (v_[static_cast<size_t>(x)].parent != root) {
    const int32_t next = v_[static_cast<size_t>(x)].parent;
    v_[static_cast<size_t>(x)].parent = root;
    x = next;
  }
  return root;
}

// Joins two trees by rank. The arguments must be distinct roots: joining a root to itself would
// double its size and close its member list into a ring. On equal ranks y becomes the root.
void CExtraction::Link(int32_t x, int32_t y) {
  SVertex& a = v_[static_cast<size_t>(x)];
  SVertex& b = v_[static_cast<size_t>(y)];
  int32_t root = y, child = x;
  if (a.rank > b.rank) {
    root = x;
    child = y;
  } else if (a.rank == b.rank) {
    ++b.rank;
  }
  SVertex& r = v_[static_cast<size_t>(root)];
  SVertex& c = v_[static_cast<size_t>(child)];
  c.parent = root;
  r.size += c.size;
  // Lists 2, 5 and 7, 9 under root 2 become 2, 5, 7, 9: the old last gets its successor before
  // last moves on to 9.
  v_[static_cast<size_t>(r.last)].next = child;
  r.last = c.last;
}

// Takes edges from the lightest up, as Kruskal's algorithm does, but stops early so that separate
// lines can stay separate trees. The edges must be sorted, because a break assumes that nothing
// lighter follows.
void CExtraction::MSTIncomplete() {
  if (edges_.empty()) return;
  int64_t trees = static_cast<int64_t>(c_.size());
  int64_t previous = std::max<uint32_t>(edges_.front().weight, 1);
  for (const SEdge& e : edges_) {
    const int64_t w = e.weight;
    // With at most 20 trees left, a jump in weight ends the joining. After a link of weight 4,
    // weight 7 gives 40 / 4 = 10 and goes on; weight 8 gives 50 / 4 = 12 and stops.
    if (trees <= kMaxTrees && std::max<int64_t>(10 * w - 30, 0) / previous > 11) break;
    // Once four trees are left, links heavier than 4 are refused; for an average height of 20 that
    // rules out centroids 8 or more rows apart.
    if (trees <= 4 && w > 4) break;
    const int32_t a = FindSet(e.a), b = FindSet(e.b);
    if (a == b) continue;
    if (v_[static_cast<size_t>(e.a)].size > 5 && v_[static_cast<size_t>(e.b)].size > 5 && avg_.height < 2) continue;
    Link(a, b);
    previous = std::max<int64_t>(w, 1);
    --trees;
  }
}

std::vector<int32_t> CExtraction::Members(int32_t root) const {
  std::vector<int32_t> out;
  for (int32_t m = root; m >= 0 && out.size() <= v_.size(); m = v_[static_cast<size_t>(m)].next) out.push_back(m);
  return out;
}

// Collects up to kMaxTrees trees in the order of their first component. Components are numbered
// from the top row down, so beyond that limit the trees starting furthest down stay out of the
// line.
void CExtraction::ExtractTrees() {
  trees_.clear();
  std::vector<bool> seen(v_.size(), false);
  for (int32_t i = 0; i < static_cast<int32_t>(v_.size()) && trees_.size() < kMaxTrees; ++i) {
    const int32_t root = FindSet(i);
    if (seen[static_cast<size_t>(root)]) continue;
    seen[static_cast<size_t>(root)] = true;
    STree t;
    t.root = root;
    t.left = t.top = INT32_MAX;
    t.right = t.bottom = INT32_MIN;
    int64_t sx = 0, sy = 0;
    for (int32_t m : Members(root)) {
      const SComponent& c = c_[static_cast<size_t>(m)];
      // Weighted by pixels: 30 pixels at cy 10 and 10 pixels at cy 20 give 500 / 40 = 12.
      sx += int64_t{c.cx} * c.pixels;
      sy += int64_t{c.cy} * c.pixels;
      t.pixels += c.pixels;
      t.left = std::min(t.left, c.left);
      t.top = std::min(t.top, c.top);
      t.right = std::max(t.right, c.left + c.width);
      t.bottom = std::max(t.bottom, c.top + c.height);
      ++t.components;
    }
    t.cx = t.pixels > 0 ? sx / t.pixels : 0;
    t.cy = t.pixels > 0 ? sy / t.pixels : 0;
    trees_.push_back(t);
  }
}

// Returns the index of the tree to grow the line from, or -1. On success trees_ is left sorted by
// centroid from the bottom of the image to the top, the order BuildFinalTree walks.
int32_t CExtraction::GetMiddleTree() {
  if (trees_.empty()) return -1;
  const int64_t m = h_ / 2, s = std::max(w_ - h_, 0) / 2;
  std::stable_sort(trees_.begin(), trees_.end(),
                   [](const STree& a, const STree& b) { return a.components > b.components; });
  int64_t sum = 0;
  for (const STree& t : trees_) sum += t.components;
  int64_t best = h_;
  int32_t chosen = -1;
  size_t i = 0;
  // The first round takes trees with at least the mean number of components. For 12, 6, 3 and 3
  // the sum is 24; 12 x 4 and 6 x 4 reach it, 3 x 4 does not.
  for (; i < trees_.size() && int64_t{trees_[i].components} * static_cast<int64_t>(trees_.size()) >= sum; ++i) {
    const STree& t = trees_[i];
    const int64_t d = std::llabs(t.cy - m);
    if (d < best && t.right - t.left > s) {
      best = d;
      chosen = static_cast<int32_t>(i);
    }
  }
  auto straddles = [&](const STree& t) { return t.top < m && m < t.bottom; };
  // If that round found nothing, or a tree that does not cross the middle row, a smaller tree can
  // replace it when it is nearer the middle and crosses it. i continues where the first round
  // stopped.
  if (chosen < 0 || !straddles(trees_[static_cast<size_t>(chosen)])) {
    for (; i < trees_.size(); ++i) {
      const STree& t = trees_[i];
      if (std::llabs(t.cy - m) < best && t.right - t.left > s && (t.bottom - t.top) * 2 > avg_.height &&
          straddles(t)) {
        chosen = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (chosen < 0) return -1;
  // The next sort moves the entries, so the choice is remembered by its root, not its index.
  const int32_t root = trees_[static_cast<size_t>(chosen)].root;
  std::stable_sort(trees_.begin(), trees_.end(), [](const STree& a, const STree& b) { return a.cy > b.cy; });
  for (size_t k = 0; k < trees_.size(); ++k) {
    if (trees_[k].root == root) return static_cast<int32_t>(k);
  }
  return -1;
}

// Decides whether tree t belongs to line l. Trees side by side need shared rows; where their
// columns overlap, the test depends on t's size. r is the tree rejected last, or null.
bool CExtraction::IsSameLine(const STree& l, const STree& t, const STree* r) const {
  const int64_t hAvg = avg_.height;
  if (t.components == 1 && t.bottom - t.top > 4 * hAvg) return false;
  const bool horizontal = t.right >= l.left && l.right >= t.left;
  const bool vertical = l.bottom >= t.top && t.bottom >= l.top;
  const int64_t dcy = std::llabs(l.cy - t.cy);
  bool on = vertical && !horizontal;
  if (horizontal) {
    const bool lMany = l.components > 9 && l.components < 2 * t.components;
    // t is comparable in size to the line and could be a neighbouring line, so it needs shared
    // rows and centroids less than half an average height apart: 9 rows but not 10 for an average
    // of 20.
    if ((t.pixels > 0 && l.pixels / t.pixels <= 10 && t.components > 1) || lMany) {
      on = vertical && 2 * dcy < hAvg;
    } else if (t.components > 1 || t.bottom - t.top < hAvg) {
      // Smaller marks, such as accents, may lie clear of the line by less than half an average
      // height.
      const bool aboveClose = t.bottom <= l.top && 2 * (l.top - t.bottom) < hAvg;
      const bool belowClose = t.top >= l.bottom && 2 * (t.top - l.bottom) < hAvg;
      on = vertical || dcy < hAvg || aboveClose || belowClose;
    } else {
      on = std::min(l.bottom, t.bottom) - std::max(l.top, t.top) > 8;
    }
  }
  // On the side where a tree was already rejected, one further out is rejected too: with the line
  // at 50 and the rejected tree at 30, a tree at 25 fails since 25 > 20.
  if (on && r) {
    if (l.cy - t.cy >= 1 && l.cy - r->cy >= 1) on = l.cy - t.cy <= l.cy - r->cy;
    else if (t.cy >= l.cy && r->cy >= l.cy) on = t.cy - l.cy <= r->cy - l.cy;
  }
  return on;
}

// Rebuilds the totals from the means and adds the line's components: mean height 20 over 10
// components plus 5 of height 30 gives 350 / 15 = 23. IsSameLine then measures against means that
// lean towards the chosen line.
void CExtraction::UpdateAverages(const STree& l) {
  int64_t area = avg_.area * avg_.count, height = avg_.height * avg_.count, width = avg_.width * avg_.count;
  int64_t count = avg_.count;
  for (int32_t m : Members(l.root)) {
    const SComponent& c = c_[static_cast<size_t>(m)];
    area += c.area;
    height += c.height;
    width += c.width;
    ++count;
  }
  avg_ = SAverages{std::max<int64_t>(area / count, 1), std::max<int64_t>(height / count, 1),
                   std::max<int64_t>(width / count, 1), count};
}

void CExtraction::MergeTrees(STree* l, const STree& t) {
  const int64_t pixels = l->pixels + t.pixels;
  if (pixels > 0) {
    l->cx = (l->cx * l->pixels + t.cx * t.pixels) / pixels;
    l->cy = (l->cy * l->pixels + t.cy * t.pixels) / pixels;
  }
  l->pixels = pixels;
  l->left = std::min(l->left, t.left);
  l->right = std::max(l->right, t.right);
  l->top = std::min(l->top, t.top);
  l->bottom = std::max(l->bottom, t.bottom);
  l->components += t.components;
  // Link needs two different roots, and rank may make either one the new root, so the line's root
  // is looked up again afterwards.
  const int32_t a = FindSet(l->root), b = FindSet(t.root);
  if (a != b) Link(b, a);
  l->root = FindSet(a);
}

bool CExtraction::BuildFinalTree(STree* line) {
  const int32_t chosen = GetMiddleTree();
  if (chosen < 0) return false;
  STree l = trees_[static_cast<size_t>(chosen)];
  UpdateAverages(l);
  const STree* reference = nullptr;
  std::vector<size_t> noted;
  auto visit = [&](size_t i) {
    const STree& t = trees_[i];
    if (!IsSameLine(l, t, reference)) {
      reference = &trees_[i];
      return;
    }
    // A larger tree joins at once, and its box and centroid affect the later tests. The others
    // wait in noted until both walks end, so small marks cannot shift the line meanwhile. For a
    // line of 4000 pixels, joining at once takes more than 1000.
    if (t.components > 1 && t.pixels > l.pixels / 4) MergeTrees(&l, t);
    else noted.push_back(i);
  };
  // Walks upwards from the chosen tree, then downwards, nearest centroid first in both directions.
  for (size_t i = static_cast<size_t>(chosen) + 1; i < trees_.size(); ++i) visit(i);
  for (size_t i = static_cast<size_t>(chosen); i-- > 0;) visit(i);
  for (size_t i : noted) MergeTrees(&l, trees_[i]);
  *line = l;
  return true;
}

_ScanError CExtraction::MakeNewImage(const std::vector<int32_t>& members, int32_t firstRow, int32_t rows) {
  const CInk ink(*image_);
  std::vector<uint8_t> out, visited;
  try {
    out.assign(size_t(image_->byteWidth) * static_cast<size_t>(rows), 0xFF);
    visited.assign(size_t(w_) * static_cast<size_t>(h_), 0);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  for (int32_t m : members) {
    const SComponent& c = c_[static_cast<size_t>(m)];
    if (visited[size_t(c.seedY) * w_ + c.seedX]) continue;
    Flood(ink, c.seedX, c.seedY, &visited, [&](int32_t x, int32_t y) {
      const int32_t row = y - firstRow;
      // The flood still runs through rows outside the window, so parts of a component that come
      // back inside are drawn.
      if (row < 0 || row >= rows) return;
      // For x = 10 this clears bit 0x20 of byte 1.
      out[size_t(row) * image_->byteWidth + static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    });
  }
  // Swapped in last, because ink reads the old pixels through image_ during the floods.
  image_->pixels = std::move(out);
  image_->height = static_cast<uint32_t>(rows);
  image_->size = image_->byteWidth * image_->height;
  return kScanOk;
}

// The order matters: the averages feed the band's smoothing and the edge weights, and the cut must
// come before the vertices are numbered.
_ScanError CExtraction::Run() {
  InitAverageValues();
  int32_t top = 0, bottom = 0;
  if (GetGlobalBounds(&top, &bottom)) RemoveComponents(top, bottom);
  if (c_.size() <= kFewComponents) {
    std::vector<int32_t> all(c_.size());
    std::iota(all.begin(), all.end(), 0);
    return MakeNewImage(all, 0, h_ + kAllKeptExtra);
  }
  try {
    BuildEdges();
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  MSTIncomplete();
  ExtractTrees();
  STree line;
  if (!BuildFinalTree(&line)) return kScanOk;
  // Text on rows 40 to 69 gives first = 29 and 53 rows: 11 above the text and 12 below. When first
  // is clamped to 0, the rows missing above are added below.
  const int32_t first = std::max(line.top - kNewImageMargin, 0);
  return MakeNewImage(Members(FindSet(line.root)), first, (line.bottom - line.top) + kNewImageExtra);
}

}  // namespace

bool LineCapture_DensestBand(const std::vector<int64_t>& profile, int32_t rows, int32_t span, int32_t* top,
                             int32_t* bottom) {
  rows = std::min<int32_t>(rows, static_cast<int32_t>(profile.size()));
  if (rows < 1) return false;
  span = std::max(span, 1);
  std::vector<int64_t> s(static_cast<size_t>(rows), 0);
  int64_t peakAll = 0;
  for (int32_t r = 0; r < rows; ++r) {
    // The window is clipped at the borders; a span of 10 at row 50 sums rows 45 to 54.
    for (int32_t k = r - span / 2; k < r - span / 2 + span; ++k) {
      if (k >= 0 && k < rows) s[static_cast<size_t>(r)] += profile[static_cast<size_t>(k)];
    }
    peakAll = std::max(peakAll, s[static_cast<size_t>(r)]);
  }
  auto at = [&](int32_t r) { return s[static_cast<size_t>(r)]; };
  auto isMaximum = [&](int32_t r) {
    // The strict comparison also means that an all-white image has no peak, since 0 does not
    // exceed 0.
    if (at(r) * 8 <= peakAll) return false;
    if (r > 0 && at(r - 1) > at(r)) return false;
    int32_t e = r;
    while (e + 1 < rows && at(e + 1) == at(r)) ++e;  // a plateau counts when it drops after
    return e + 1 >= rows || at(e + 1) < at(r);
  };
  int32_t peak = -1;
  // Searches outwards from the middle, the higher row number first: for 9 rows the order is 4, 5,
  // 3, 6, 2 and so on.
  for (int32_t k = rows / 2; k < rows && peak < 0; ++k) {
    if (isMaximum(k)) peak = k;
    else if (rows - 1 - k >= 0 && isMaximum(rows - 1 - k)) peak = rows - 1 - k;
  }
  if (peak < 0) return false;
  const int64_t low = at(peak);
  // The threshold comes from the chosen peak: for a peak of 80 a sum of 9 can end the band and 10
  // cannot. Without such a row the band runs to the border.
  auto isMinimum = [&](int32_t r) {
    if (at(r) * 8 >= low) return false;
    return (r == 0 || at(r - 1) >= at(r)) && (r + 1 >= rows || at(r + 1) >= at(r));
  };
  int32_t b = peak, t = peak;
  while (b + 1 < rows && !isMinimum(b)) ++b;
  while (t > 0 && !isMinimum(t)) --t;
  *top = t;
  *bottom = b;
  return true;
}

uint32_t LineExtraction_EdgeWeightLeave(const SComponent& p, const SComponent& q, int64_t averageHeight,
                                        int64_t averageWidth, int32_t h) {
  averageHeight = std::max<int64_t>(averageHeight, 1);
  averageWidth = std::max<int64_t>(averageWidth, 1);
  const int64_t dy = std::llabs(int64_t{p.cy} - q.cy), dx = std::llabs(int64_t{p.cx} - q.cx);
  if (dx * dx + dy * dy >= int64_t{h} * h) return kNotJoinable;
  // With an average height of 20, centroids 4 rows apart give v = 1 and 10 rows apart v = 4, a
  // 16-fold weight.
  const int64_t v = std::max<int64_t>(1, 8 * dy / averageHeight);
  // Horizontal distance costs far less: with an average width of 10, dx = 35 multiplies by 25 / 10
  // + 1 = 3.
  int64_t weight = v * v * (std::max<int64_t>(dx - averageWidth, 0) / averageWidth + 1);
  // A tall stroke (a rule, a bar) joins nothing.
  if (p.height > 3 * averageHeight && p.height > h - h / 4) weight += 4 * int64_t{p.height} * p.height;
  // Capped below kNotJoinable so that a heavy edge is not mistaken for a missing one.
  return static_cast<uint32_t>(std::min<int64_t>(weight, kNotJoinable - 1));
}

// Scans row by row and floods from the first unvisited black pixel, so components are numbered by
// their topmost row, then by their leftmost pixel in it.
int32_t LineCapture_ConnectedComponents(uint32_t maxCount, const OcrImage& image,
                                        std::vector<SComponent>* components, std::vector<int32_t>* rowProfile) {
  components->clear();
  if (image.ubPixelsPerByte != 8 && image.ubPixelsPerByte != 1) return kScanInvalidData;
  const CInk ink(image);
  const int32_t w = ink.Width(), h = ink.Height();
  rowProfile->assign(static_cast<size_t>(h), 0);
  if (w == 0 || h == 0 || image.pixels.size() < size_t(image.byteWidth) * static_cast<size_t>(h)) return 0;
  std::vector<uint8_t> visited(size_t(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (visited[size_t(y) * w + x] || !ink.Black(x, y)) continue;
      // Tested before the flood, so a full table is reported as soon as another component is met,
      // even one too sparse to be kept.
      if (components->size() >= maxCount) return 1;
      int64_t sx = 0, sy = 0, n = 0;
      int32_t left = x, right = x, top = y, bottom = y;
      Flood(ink, x, y, &visited, [&](int32_t px, int32_t py) {
        sx += px;
        sy += py;
        ++n;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
        // The profile also counts the pixels of components that are dropped as too sparse.
        ++(*rowProfile)[static_cast<size_t>(py)];
      });
      SComponent c;
      c.cx = static_cast<int32_t>(sx / n);
      c.cy = static_cast<int32_t>(sy / n);
      c.pixels = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
      c.left = left;
      c.top = top;
      c.width = right - left + 1;
      c.height = bottom - top + 1;
      c.area = static_cast<int32_t>(std::min<int64_t>(int64_t{c.width} * c.height, INT32_MAX));
      // The first pixel found is kept so that MakeNewImage can flood the same component again.
      c.seedX = x;
      c.seedY = y;
      // A box of 40 x 40 needs 100 black pixels; a long thin diagonal falls out.
      if (int64_t{c.pixels} * 16 >= c.area) components->push_back(c);
    }
  }
  return 0;
}

_ScanError LineCapture_LineExtraction(OcrImage* image) {
  // The redraw writes packed bits, so byte images are refused here although the labelling can read
  // them.
  if (image->ubPixelsPerByte != 8) return kScanInvalidData;
  std::vector<SComponent> components;
  std::vector<int32_t> profile;
  int32_t code = 0;
  try {
    code = LineCapture_ConnectedComponents(kMaxComponents, *image, &components, &profile);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  if (code == 1) {
    // Too many to choose from: the line is delivered as it is.
    LineCapture_Report("line extraction skipped: more than 4096 components\n");
    return kScanOk;
  }
  if (code != 0) return code;
  if (components.size() < 2) return kScanOk;
  CExtraction extraction(image, std::move(components), std::move(profile));
  try {
    return extraction.Run();
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
}

void FillBox(std::vector<uint8_t>* pixels, uint32_t width, const SComponent& c, uint8_t value) {
  for (int32_t y = c.top; y < c.top + c.height; ++y) {
    Fill_Line(pixels, width, static_cast<uint32_t>(y), static_cast<uint32_t>(c.left),
              static_cast<uint32_t>(c.left + c.width), value);
  }
}

void Fill_Line(std::vector<uint8_t>* pixels, uint32_t width, uint32_t row, uint32_t from, uint32_t to,
               uint8_t value) {
  // Clips to the row's width and the buffer's end, so a box reaching past the right or bottom edge
  // fills just the part inside.
  for (uint32_t x = from; x < to && x < width; ++x) {
    const size_t at = size_t{row} * width + x;
    if (at < pixels->size()) (*pixels)[at] = value;
  }
}

void InvertBox(std::vector<uint8_t>* pixels, uint32_t width, const SComponent& c) {
  for (int32_t y = c.top; y < c.top + c.height; ++y) {
    for (int32_t x = c.left; x < c.left + c.width && x < static_cast<int32_t>(width); ++x) {
      const size_t at = size_t(y) * width + static_cast<size_t>(x);
      // 255 - v swaps 0 and 255; a second call restores the box.
      if (at < pixels->size()) (*pixels)[at] = static_cast<uint8_t>(255 - (*pixels)[at]);
    }
  }
}
