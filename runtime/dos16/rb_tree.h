// The red-black tree steps under std::set and std::map. The standard library keeps them in
// its compiled part, which KAVREL.COM does not link, so the runtime has its own: inserting a
// node and restoring the tree's balance, and the in-order steps of the iterators.
//
// The tree is the library's: a header node whose parent is the root, whose left and right
// are the leftmost and rightmost nodes, and which is red (the only red node whose
// grandparent is itself), so that stepping back from end() reaches the rightmost node.
// Templates over the node type, so the host's tests run them on the library's own nodes.
#pragma once

namespace kavrel::dos16 {

template <typename Node>
struct RbTree {
  static constexpr auto kRed = decltype(Node::_M_color)(false);
  static constexpr auto kBlack = decltype(Node::_M_color)(true);

  static Node* Leftmost(Node* node) {
    while (node->_M_left != nullptr) node = node->_M_left;
    return node;
  }
  static Node* Rightmost(Node* node) {
    while (node->_M_right != nullptr) node = node->_M_right;
    return node;
  }

  static Node* Increment(Node* node) {
    if (node->_M_right != nullptr) return Leftmost(node->_M_right);
    Node* parent = node->_M_parent;
    while (node == parent->_M_right) {
      node = parent;
      parent = parent->_M_parent;
    }
    // Stepping on from the rightmost node of a one-node tree stays at the header.
    return node->_M_right != parent ? parent : node;
  }

  static Node* Decrement(Node* node) {
    const bool isHeader = node->_M_color == kRed && node->_M_parent->_M_parent == node;
    if (isHeader) return node->_M_right;
    if (node->_M_left != nullptr) return Rightmost(node->_M_left);
    Node* parent = node->_M_parent;
    while (node == parent->_M_left) {
      node = parent;
      parent = parent->_M_parent;
    }
    return parent;
  }

  // Links `node` as the left (insertLeft) or right child of `parent`, which has no child
  // there, and restores the red-black rules. `parent` is the header for the first node.
  static void InsertAndRebalance(bool insertLeft, Node* node, Node* parent, Node& header) {
    Node*& root = header._M_parent;
    node->_M_parent = parent;
    node->_M_left = nullptr;
    node->_M_right = nullptr;
    node->_M_color = kRed;

    if (insertLeft) {
      parent->_M_left = node;  // the header's left: the leftmost node of an empty tree
      if (parent == &header) {
        root = node;
        header._M_right = node;
      } else if (parent == header._M_left) {
        header._M_left = node;
      }
    } else {
      parent->_M_right = node;
      if (parent == header._M_right) header._M_right = node;
    }

    // A red node with a red parent: recolour while the uncle is red, else rotate once or
    // twice. The root's parent is the header, so the loop stops at the root.
    while (node != root && node->_M_parent->_M_color == kRed) {
      Node* up = node->_M_parent;
      Node* grand = up->_M_parent;
      const bool upIsLeft = up == grand->_M_left;
      Node* uncle = upIsLeft ? grand->_M_right : grand->_M_left;
      if (uncle != nullptr && uncle->_M_color == kRed) {
        up->_M_color = kBlack;
        uncle->_M_color = kBlack;
        grand->_M_color = kRed;
        node = grand;
        continue;
      }
      if (upIsLeft) {
        if (node == up->_M_right) {
          node = up;
          RotateLeft(node, root);
          up = node->_M_parent;
        }
        up->_M_color = kBlack;
        grand->_M_color = kRed;
        RotateRight(grand, root);
      } else {
        if (node == up->_M_left) {
          node = up;
          RotateRight(node, root);
          up = node->_M_parent;
        }
        up->_M_color = kBlack;
        grand->_M_color = kRed;
        RotateLeft(grand, root);
      }
    }
    root->_M_color = kBlack;
  }

 private:
  // Replaces `from` by `to` in its parent's link (or as the root).
  static void Relink(Node* from, Node* to, Node*& root) {
    to->_M_parent = from->_M_parent;
    if (from == root) {
      root = to;
    } else if (from == from->_M_parent->_M_left) {
      from->_M_parent->_M_left = to;
    } else {
      from->_M_parent->_M_right = to;
    }
  }

  static void RotateLeft(Node* node, Node*& root) {
    Node* right = node->_M_right;
    node->_M_right = right->_M_left;
    if (right->_M_left != nullptr) right->_M_left->_M_parent = node;
    Relink(node, right, root);
    right->_M_left = node;
    node->_M_parent = right;
  }

  static void RotateRight(Node* node, Node*& root) {
    Node* left = node->_M_left;
    node->_M_left = left->_M_right;
    if (left->_M_right != nullptr) left->_M_right->_M_parent = node;
    Relink(node, left, root);
    left->_M_right = node;
    node->_M_parent = left;
  }
};

}  // namespace kavrel::dos16
