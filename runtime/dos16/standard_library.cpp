// The pieces of the C++ standard library that live in its compiled part, which KAVREL.COM
// does not link: the red-black tree steps (rb_tree.h) and the functions the headers call
// where they would throw. Built without exceptions, the program ends on those paths: they
// mean a length beyond what the program ever asks for or a memory request that cannot be
// met.
#include <bits/stl_tree.h>

#include <cstddef>

#include "runtime/dos16/dos16.h"
#include "runtime/dos16/rb_tree.h"

namespace std {

using Tree = kavrel::dos16::RbTree<_Rb_tree_node_base>;

_Rb_tree_node_base* _Rb_tree_increment(_Rb_tree_node_base* node) throw() {
  return Tree::Increment(node);
}
const _Rb_tree_node_base* _Rb_tree_increment(const _Rb_tree_node_base* node) throw() {
  return Tree::Increment(const_cast<_Rb_tree_node_base*>(node));
}
_Rb_tree_node_base* _Rb_tree_decrement(_Rb_tree_node_base* node) throw() {
  return Tree::Decrement(node);
}
const _Rb_tree_node_base* _Rb_tree_decrement(const _Rb_tree_node_base* node) throw() {
  return Tree::Decrement(const_cast<_Rb_tree_node_base*>(node));
}
void _Rb_tree_insert_and_rebalance(const bool insertLeft, _Rb_tree_node_base* node,
                                   _Rb_tree_node_base* parent, _Rb_tree_node_base& header) throw() {
  Tree::InsertAndRebalance(insertLeft, node, parent, header);
}

void __throw_bad_alloc() { kavrel::dos16::FatalNoMemory(); }
void __throw_bad_array_new_length() { kavrel::dos16::FatalNoMemory(); }
void __throw_length_error(const char*) { kavrel::dos16::FatalNoMemory(); }
void __throw_logic_error(const char* what) { kavrel::dos16::FatalError(what); }
void __throw_out_of_range_fmt(const char* what, ...) { kavrel::dos16::FatalError(what); }

}  // namespace std

extern "C" void __cxa_pure_virtual() { kavrel::dos16::FatalError("Pure virtual call."); }
