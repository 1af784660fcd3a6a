-- A held magic's heart: a knot of light in the magic's colour (dParColor)
-- that swirls round the pointer (the system is drawn at the pointer, so
-- the particles live round (0, 0)). Its light stays within about 20 pixels
-- of the pointer: a tooltip's text stands 24 pixels left of it
-- (scripts/play/playwindow.lua). Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/puzzles/fx/wisp.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(f2dRadius(5))
pVelocity:Init(f2dRadius(20))
pScale:Init(fRange(0.45, 0.8))
pColor:Init(fAlpha(dParColor, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(f2dRotation(pAge[1] / 160) * 40))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(dParColor, fFade(pAge, 0.9, 450, 0)))
Anim(fExpire(fLess(450, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(70, seconds * 1000)) end
end
