"""Writes the coaster's models as glTF binaries: the whole coaster and its four quarter pieces.

The coaster is a disc of radius 0.125 and thickness 0.024 centred at (0.125, 0.079, 0.125)
in the space of the pieces' parent. Each quarter is written in its own piece's space, so
that at the piece's rest pose (local position and Euler rotation about z, then x, then y,
in degrees; the same table as CoasterManager) it lands in its place in the disc.
The scene lays the printed coaster's picture over them as their texture; the material is
plain card (no metalness, a matt surface).
Run with Debian's blender: blender -b --factory-startup -P content/coaster/make-meshes.py
"""
import math
import os

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))

CENTRE = (0.125, 0.079, 0.125)
RADIUS = 0.125
HALF_THICKNESS = 0.012
SEGMENTS = 8  # per quarter

REST = {
    "Q1": ((0.125, 0.067, 0.131), (270, -90, 90)),
    "Q2": ((0.125, 0.091, 0.125), (-270, 90, -90)),
    "Q3": ((0.125, 0.091, 0.125), (-270, 0, 0)),
    "Q4": ((0.125, 0.067, 0.125), (-90, 0, 180)),
}


def axis_angle(axis, degrees):
    half = math.radians(degrees) / 2
    s = math.sin(half)
    return (math.cos(half), axis[0] * s, axis[1] * s, axis[2] * s)


def mul(a, b):
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw)


def euler(x, y, z):
    return mul(mul(axis_angle((0, 1, 0), y), axis_angle((1, 0, 0), x)), axis_angle((0, 0, 1), z))


def rotate(q, v):
    w, qx, qy, qz = q
    return mul(mul(q, (0, *v)), (w, -qx, -qy, -qz))[1:]


def print_uv(x, z):
    """Where a point of the top or bottom face lies on the coaster's picture (texture
    coordinates as Blender keeps them: u right, v up), which the disc fills edge to edge."""
    return ((x - CENTRE[0] + RADIUS) / (2 * RADIUS), (CENTRE[2] + RADIUS - z) / (2 * RADIUS))


# The picture's white corner: the card's cut edges and rim show plain board.
EDGE_UV = (0.01, 0.01)


def sector(first_angle, segments):
    """Vertices, texture coordinates and faces (vertex/uv index pairs) of a slice of the
    disc, in the parent's space. The faces show the picture; the rim and cut faces plain
    board."""
    cx, cy, cz = CENTRE
    vertices = [(cx, cy + HALF_THICKNESS, cz), (cx, cy - HALF_THICKNESS, cz)]
    for i in range(segments + 1):
        a = math.radians(first_angle + 90 * i / SEGMENTS)
        x, z = cx + RADIUS * math.cos(a), cz + RADIUS * math.sin(a)
        vertices += [(x, cy + HALF_THICKNESS, z), (x, cy - HALF_THICKNESS, z)]
    uvs = [print_uv(v[0], v[2]) for v in vertices] + [EDGE_UV]
    edge = len(uvs)

    def on_picture(*corners):
        return tuple((k, k) for k in corners)

    def on_edge(*corners):
        return tuple((k, edge) for k in corners)

    faces = []
    for i in range(segments):
        top, bottom, next_top, next_bottom = 3 + 2 * i, 4 + 2 * i, 5 + 2 * i, 6 + 2 * i
        faces += [on_picture(1, next_top, top), on_picture(2, bottom, next_bottom),
                  on_edge(top, next_top, next_bottom, bottom)]
    last = 3 + 2 * segments
    if segments < 4 * SEGMENTS:  # the two cut faces of a slice
        faces += [on_edge(1, 3, 4, 2), on_edge(1, 2, last + 1, last)]
    return vertices, uvs, faces


def board():
    m = bpy.data.materials.new("Board")
    m.use_nodes = True
    shader = m.node_tree.nodes["Principled BSDF"]
    shader.inputs["Metallic"].default_value = 0.0
    shader.inputs["Roughness"].default_value = 0.75
    return m


def write(name, vertices, uvs, faces, material):
    """One model in the app's space (y up): glTF's axes, which the exporter makes of Blender's
    z-up space, so each point goes in as (x, -z, y)."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([(x, -z, y) for x, y, z in vertices], [], [[v - 1 for v, _ in f] for f in faces])
    layer = mesh.uv_layers.new()
    loop = 0
    for f in faces:
        for _, t in f:
            layer.data[loop].uv = uvs[t - 1]
            loop += 1
    for polygon in mesh.polygons:
        polygon.use_smooth = True
    mesh.use_auto_smooth = True  # the rim is round, its edges with the faces sharp
    mesh.auto_smooth_angle = math.radians(30)
    mesh.materials.append(material)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.ops.object.select_all(action="DESELECT")
    obj.select_set(True)
    bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, name + ".glb"), export_format="GLB", use_selection=True,
                              export_yup=True, export_texcoords=True, export_normals=True, export_materials="EXPORT",
                              export_animations=False)
    bpy.data.objects.remove(obj)


bpy.ops.wm.read_factory_settings(use_empty=True)
card = board()
write("Coaster", *sector(0, 4 * SEGMENTS), card)
for index, (name, (position, angles)) in enumerate(REST.items()):
    vertices, uvs, faces = sector(90 * index, SEGMENTS)
    inverse = euler(*angles)
    inverse = (inverse[0], -inverse[1], -inverse[2], -inverse[3])
    local = [rotate(inverse, tuple(v[k] - position[k] for k in range(3))) for v in vertices]
    write(name, local, uvs, faces, card)
