"""Models the two client products shown on their brochures and writes them as glTF binaries:
Brisko.glb, a compact municipal street sweeper, and Kelvaro.glb, a five-door hatchback.

Run with Debian's blender: blender -b --factory-startup -P content/models/make-models.py

Each model is one mesh with one physically based material. Its parts take their colour,
metalness and roughness from cells of two small atlases (base colour, and glTF's
metallic-roughness layout: roughness in green, metalness in blue), so a part is textured
by the cell its texture coordinates sit in. A model fits a 1 x 1 x 1 box around the
origin, its wheels on y = -0.5 (glTF is y up), its front towards +x.
"""
import os
import tempfile

import bmesh
import bpy
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
CELLS = 4  # the atlases are CELLS x CELLS cells
CELL_PIXELS = 16

# name: (sRGB base colour, metalness, roughness); one atlas cell each, in this order
FINISHES = {
    "paint_orange": ((0.96, 0.45, 0.06), 0.0, 0.35),
    "paint_white": ((0.93, 0.93, 0.9), 0.0, 0.3),
    "paint_blue": ((0.07, 0.22, 0.55), 0.6, 0.28),
    "glass": ((0.05, 0.07, 0.09), 0.0, 0.05),
    "rubber": ((0.04, 0.04, 0.045), 0.0, 0.9),
    "alloy": ((0.75, 0.76, 0.78), 1.0, 0.3),
    "chrome": ((0.9, 0.9, 0.92), 1.0, 0.12),
    "headlamp": ((1.0, 0.97, 0.86), 0.0, 0.1),
    "tail_lamp": ((0.75, 0.03, 0.03), 0.0, 0.15),
    "amber_lamp": ((1.0, 0.62, 0.0), 0.0, 0.15),
    "bristle": ((0.16, 0.14, 0.12), 0.0, 1.0),
    "trim": ((0.12, 0.12, 0.13), 0.0, 0.6),
}
CELL = {name: index for index, name in enumerate(FINISHES)}


def atlas(value_of):
    """A CELLS x CELLS picture, each cell filled with value_of(finish), rows bottom first as
    Blender keeps them."""
    size = CELLS * CELL_PIXELS
    pixels = np.ones((size, size, 4), dtype=np.float32)
    for name, finish in FINISHES.items():
        column, row = CELL[name] % CELLS, CELL[name] // CELLS
        pixels[row * CELL_PIXELS:(row + 1) * CELL_PIXELS, column * CELL_PIXELS:(column + 1) * CELL_PIXELS, :3] = \
            value_of(finish)
    return pixels


def cell_uv(name):
    column, row = CELL[name] % CELLS, CELL[name] // CELLS
    return ((column + 0.5) / CELLS, (row + 0.5) / CELLS)


def new_image(name, pixels, colour_space, folder):
    size = pixels.shape[0]
    image = bpy.data.images.new(name, size, size, alpha=False)
    image.colorspace_settings.name = colour_space
    image.pixels.foreach_set(pixels.ravel())
    image.filepath_raw = os.path.join(folder, name + ".png")
    image.file_format = "PNG"
    image.save()
    return image


def material(folder):
    """The one material: base colour from the colour atlas, roughness and metalness from the
    metallic-roughness atlas, as the glTF exporter expects them wired."""
    # The colour atlas holds sRGB values, as glTF's base colour texture does.
    colour = new_image("BaseColour", atlas(lambda f: f[0]), "sRGB", folder)
    surface = new_image("MetallicRoughness", atlas(lambda f: (0.0, f[2], f[1])), "Non-Color", folder)
    m = bpy.data.materials.new("Finish")
    m.use_nodes = True
    nodes, links = m.node_tree.nodes, m.node_tree.links
    shader = nodes["Principled BSDF"]
    base = nodes.new("ShaderNodeTexImage")
    base.image = colour
    links.new(base.outputs["Color"], shader.inputs["Base Color"])
    mr = nodes.new("ShaderNodeTexImage")
    mr.image = surface
    split = nodes.new("ShaderNodeSeparateColor")
    links.new(mr.outputs["Color"], split.inputs["Color"])
    links.new(split.outputs["Green"], shader.inputs["Roughness"])
    links.new(split.outputs["Blue"], shader.inputs["Metallic"])
    return m


def finish_part(obj, finish, smooth):
    """Applies the object's modifiers, points all its texture coordinates at its finish's
    cell and sets its shading."""
    bpy.context.view_layer.objects.active = obj
    for modifier in list(obj.modifiers):
        bpy.ops.object.modifier_apply(modifier=modifier.name)
    mesh = obj.data
    if not mesh.uv_layers:
        mesh.uv_layers.new()
    u, v = cell_uv(finish)
    for loop in mesh.uv_layers.active.data:
        loop.uv = (u, v)
    for polygon in mesh.polygons:
        polygon.use_smooth = smooth
    return obj


def box(location, size, finish, bevel=0.0, taper=None, smooth=False):
    """A box centred at location; taper (sx, sy) scales its top face for a cabin's slope."""
    bpy.ops.mesh.primitive_cube_add(size=1, location=location)
    obj = bpy.context.object
    obj.scale = size
    bpy.ops.object.transform_apply(scale=True)
    if taper:
        bm = bmesh.new()
        bm.from_mesh(obj.data)
        highest = max(v.co.z for v in bm.verts)
        top = [v for v in bm.verts if v.co.z > highest - 1e-6]
        centre = sum((v.co for v in top[1:]), top[0].co.copy()) / len(top)
        for vert in top:
            vert.co.x = centre.x + (vert.co.x - centre.x) * taper[0]
            vert.co.y = centre.y + (vert.co.y - centre.y) * taper[1]
        bm.to_mesh(obj.data)
        bm.free()
    if bevel:
        modifier = obj.modifiers.new("Bevel", "BEVEL")
        modifier.width = bevel
        modifier.segments = 3
    return finish_part(obj, finish, smooth or bool(bevel))


def cylinder(location, radius, depth, finish, axis="y", vertices=24):
    rotation = {"x": (0, 1.5708, 0), "y": (1.5708, 0, 0), "z": (0, 0, 0)}[axis]
    bpy.ops.mesh.primitive_cylinder_add(vertices=vertices, radius=radius, depth=depth, location=location,
                                        rotation=rotation)
    return finish_part(bpy.context.object, finish, True)


def wheel(x, y, z, radius, width, hub="alloy"):
    side = 1 if y > 0 else -1
    return [cylinder((x, y, z), radius, width, "rubber"),
            cylinder((x, y + side * width * 0.52, z), radius * 0.62, width * 0.08, hub)]


def sweeper():
    """A compact sweeper: a short cab over the front axle, the hopper behind it, two disc
    brushes ahead of the front wheels and an amber beacon on the roof."""
    parts = []
    parts += [box((0.05, 0, -0.2), (0.9, 0.5, 0.22), "paint_orange", bevel=0.03)]  # chassis
    parts += [box((0.28, 0, 0.08), (0.34, 0.48, 0.38), "paint_white", bevel=0.03, taper=(0.85, 0.95))]  # cab
    parts += [box((0.45, 0, 0.09), (0.03, 0.42, 0.3), "glass", taper=(1.0, 0.92))]  # windscreen
    parts += [box((0.28, 0.245, 0.1), (0.26, 0.012, 0.24), "glass")]  # side windows
    parts += [box((0.28, -0.245, 0.1), (0.26, 0.012, 0.24), "glass")]
    parts += [box((-0.22, 0, 0.0), (0.46, 0.5, 0.42), "paint_orange", bevel=0.04)]  # hopper
    parts += [box((-0.22, 0, -0.06), (0.47, 0.505, 0.05), "paint_white")]  # livery band
    parts += [box((-0.46, 0, -0.02), (0.02, 0.4, 0.3), "trim")]  # tipping door seal
    parts += [cylinder((0.28, 0, 0.3), 0.045, 0.06, "amber_lamp", axis="z")]  # beacon
    parts += [box((0.28, 0, 0.27), (0.1, 0.1, 0.015), "trim")]
    for y in (-0.17, 0.17):
        parts += [cylinder((0.52, y, -0.42), 0.11, 0.02, "bristle", axis="z", vertices=32)]  # disc brushes
        parts += [cylinder((0.52, y, -0.4), 0.035, 0.04, "trim", axis="z")]
        parts += [box((0.47, y, 0.0), (0.02, 0.07, 0.04), "headlamp")]
    for x, radius in ((0.28, 0.13), (-0.25, 0.13)):
        for y in (-0.24, 0.24):
            parts += wheel(x, y, -0.37, radius, 0.08)
    return parts


def hatchback():
    """A five-door hatchback: a rounded lower body, a glass house with a body-coloured roof,
    lamps front and back, four wheels on alloys."""
    parts = []
    parts += [box((0, 0, -0.2), (1.0, 0.44, 0.2), "paint_blue", bevel=0.06)]  # lower body
    parts += [box((-0.06, 0, -0.03), (0.56, 0.4, 0.18), "glass", bevel=0.04, taper=(0.72, 0.86))]  # glass house
    parts += [box((-0.08, 0, 0.062), (0.39, 0.33, 0.025), "paint_blue", bevel=0.01)]  # roof
    parts += [box((0.32, 0, -0.115), (0.34, 0.42, 0.04), "paint_blue", bevel=0.02, taper=(0.9, 0.95))]  # bonnet
    for y in (-0.14, 0.14):
        parts += [box((0.495, y, -0.16), (0.02, 0.1, 0.04), "headlamp")]
        parts += [box((-0.495, y, -0.13), (0.02, 0.09, 0.05), "tail_lamp")]
    parts += [box((0.5, 0, -0.24), (0.02, 0.18, 0.05), "trim")]  # grille
    parts += [box((0.51, 0, -0.24), (0.01, 0.05, 0.03), "chrome")]  # badge
    parts += [box((0, 0, -0.31), (1.0, 0.45, 0.03), "trim")]  # sills
    for x in (0.3, -0.3):
        for y in (-0.2, 0.2):
            parts += wheel(x, y, -0.36, 0.14, 0.09)
    return parts


def export(name, parts, mat):
    bpy.ops.object.select_all(action="DESELECT")
    for part in parts:
        part.select_set(True)
    bpy.context.view_layer.objects.active = parts[0]
    bpy.ops.object.join()
    model = bpy.context.object
    model.name = name
    model.data.materials.clear()
    model.data.materials.append(mat)
    model.data.use_auto_smooth = True
    model.data.auto_smooth_angle = 0.6
    # Fit the box: wheels on the floor of the 1 x 1 x 1 box, centred across and along.
    corners = np.array([v.co[:] for v in model.data.vertices])
    low, high = corners.min(axis=0), corners.max(axis=0)
    scale = 1.0 / (high - low).max()
    offset = -(low + high) / 2
    offset[2] = -low[2]
    for v in model.data.vertices:
        v.co = [(v.co[k] + offset[k]) * scale - (0.5 if k == 2 else 0) for k in range(3)]
    bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, name + ".glb"), export_format="GLB", use_selection=True,
                              export_apply=True, export_yup=True, export_texcoords=True, export_normals=True,
                              export_materials="EXPORT", export_image_format="AUTO", export_tangents=False,
                              export_animations=False, export_cameras=False, export_lights=False)
    bpy.ops.object.delete()


def main():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    with tempfile.TemporaryDirectory() as folder:
        mat = material(folder)
        export("Brisko", sweeper(), mat)
        export("Kelvaro", hatchback(), mat)


if __name__ == "__main__":
    main()
