#!/usr/bin/python3
"""Makes the ONNX models that the embedding tests and benchmarks run (never committed).

  make_models.py tiny DIR   small models with the encoder's input and output names:
                            lookup.onnx (each token's row of a fixed table, see
                            lookup_row), no_hidden_state.onnx (wrong output name),
                            not_a_model.onnx (bytes that are no model)
  make_models.py bert FILE  a stand-in of the real encoder: the same architecture and
                            size (6 layers, hidden 384, 12 heads, intermediate 1536,
                            vocabulary 30522, 512 positions) with random weights
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB = 30522
OPSET = [helper.make_opsetid("", 17)]


def encoder_inputs():
    return [helper.make_tensor_value_info(name, TensorProto.INT64, ["batch", "sequence"])
            for name in ("input_ids", "attention_mask", "token_type_ids")]


def lookup_row(i):
    # Mirrored by the C++ tests: keep the two in step.
    return [1.0, float(i % 7), float(i % 5) - 2.0, float(i % 3) / 2.0]


def lookup_model(output_name):
    table = np.array([lookup_row(i) for i in range(VOCAB)], dtype=np.float32)
    nodes = [
        helper.make_node("Gather", ["table", "input_ids"], ["rows"]),
        helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["mask_f", "last_axis"], ["mask_3d"]),
        helper.make_node("Mul", ["rows", "mask_3d"], ["masked"]),
        # Segment ids are 0 for a single text: adding them leaves the rows as they are.
        helper.make_node("Cast", ["token_type_ids"], ["segment_f"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["segment_f", "last_axis"], ["segment_3d"]),
        helper.make_node("Add", ["masked", "segment_3d"], [output_name]),
    ]
    graph = helper.make_graph(
        nodes, "lookup", encoder_inputs(),
        [helper.make_tensor_value_info(output_name, TensorProto.FLOAT,
                                       ["batch", "sequence", 4])],
        [numpy_helper.from_array(table, "table"),
         numpy_helper.from_array(np.array([-1], dtype=np.int64), "last_axis")])
    return helper.make_model(graph, opset_imports=OPSET)


class Builder:
    def __init__(self, rng):
        self.rng = rng
        self.nodes = []
        self.weights = []
        self.count = 0

    def name(self, stem):
        self.count += 1
        return f"{stem}_{self.count}"

    def weight(self, stem, shape, scale=0.02, value=None):
        name = self.name(stem)
        data = (np.full(shape, value, dtype=np.float32) if value is not None
                else (self.rng.standard_normal(shape) * scale).astype(np.float32))
        self.weights.append(numpy_helper.from_array(data, name))
        return name

    def const(self, stem, array):
        name = self.name(stem)
        self.weights.append(numpy_helper.from_array(array, name))
        return name

    def op(self, op_type, inputs, **attrs):
        out = self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def linear(self, x, n_in, n_out):
        return self.op("Add", [self.op("MatMul", [x, self.weight("w", (n_in, n_out))]),
                               self.weight("b", (n_out,))])

    def layer_norm(self, x, width):
        return self.op("LayerNormalization",
                       [x, self.weight("gamma", (width,), value=1.0),
                        self.weight("beta", (width,), value=0.0)],
                       axis=-1, epsilon=1e-12)


def bert_model(seed=7, layers=6, hidden=384, heads=12, intermediate=1536, positions=512):
    b = Builder(np.random.default_rng(seed))
    head = hidden // heads
    seq_len = b.op("Gather", [b.op("Shape", ["input_ids"]), b.const("one", np.array(1, np.int64))])
    position_ids = b.op("Range", [b.const("zero", np.array(0, np.int64)), seq_len,
                                  b.const("step", np.array(1, np.int64))])
    x = b.op("Add", [b.op("Gather", [b.weight("word", (VOCAB, hidden)), "input_ids"]),
                     b.op("Gather", [b.weight("position", (positions, hidden)), position_ids])])
    x = b.op("Add", [x, b.op("Gather", [b.weight("segment", (2, hidden)), "token_type_ids"])])
    x = b.layer_norm(x, hidden)

    mask = b.op("Cast", ["attention_mask"], to=TensorProto.FLOAT)
    mask = b.op("Unsqueeze", [mask, b.const("axes", np.array([1, 2], np.int64))])
    mask_bias = b.op("Mul", [b.op("Sub", [b.const("one_f", np.array(1.0, np.float32)), mask]),
                             b.const("neg", np.array(-10000.0, np.float32))])
    split_heads = b.const("split", np.array([0, 0, heads, head], np.int64))
    join_heads = b.const("join", np.array([0, 0, hidden], np.int64))
    scale = b.const("scale", np.array(1.0 / np.sqrt(head), np.float32))

    def heads_of(t):
        return b.op("Transpose", [b.op("Reshape", [t, split_heads])], perm=[0, 2, 1, 3])

    for _ in range(layers):
        q = heads_of(b.linear(x, hidden, hidden))
        k = b.op("Transpose", [b.op("Reshape", [b.linear(x, hidden, hidden), split_heads])],
                 perm=[0, 2, 3, 1])
        v = heads_of(b.linear(x, hidden, hidden))
        scores = b.op("Add", [b.op("Mul", [b.op("MatMul", [q, k]), scale]), mask_bias])
        context = b.op("MatMul", [b.op("Softmax", [scores], axis=-1), v])
        context = b.op("Reshape", [b.op("Transpose", [context], perm=[0, 2, 1, 3]), join_heads])
        x = b.layer_norm(b.op("Add", [x, b.linear(context, hidden, hidden)]), hidden)
        h = b.linear(x, hidden, intermediate)
        gelu = b.op("Mul", [b.op("Mul", [h, b.const("half", np.array(0.5, np.float32))]),
                            b.op("Add", [b.op("Erf", [b.op("Div", [h, b.const(
                                "sqrt2", np.array(np.sqrt(2.0), np.float32))])]),
                                b.const("one_g", np.array(1.0, np.float32))])])
        x = b.layer_norm(b.op("Add", [x, b.linear(gelu, intermediate, hidden)]), hidden)

    b.nodes.append(helper.make_node("Identity", [x], ["last_hidden_state"]))
    graph = helper.make_graph(
        b.nodes, "encoder", encoder_inputs(),
        [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT,
                                       ["batch", "sequence", hidden])],
        b.weights)
    return helper.make_model(graph, opset_imports=OPSET)


def save(model, path):
    onnx.checker.check_model(model)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    partial = path + ".part"
    onnx.save(model, partial)
    os.replace(partial, path)


def main(argv):
    if len(argv) == 3 and argv[1] == "tiny":
        save(lookup_model("last_hidden_state"), os.path.join(argv[2], "lookup.onnx"))
        save(lookup_model("pooler_output"), os.path.join(argv[2], "no_hidden_state.onnx"))
        with open(os.path.join(argv[2], "not_a_model.onnx"), "wb") as f:
            f.write(b"this is not an ONNX model\n")
    elif len(argv) == 3 and argv[1] == "bert":
        save(bert_model(), argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
